#pragma once
// Host-level pieces that the layer's own writers share: flushing a
// directory and creating temporaries. Only platform/ includes this header;
// every name here is a host path, already resolved.

#include <string>

namespace platform {

/// The directory that holds a host path: "." for a bare name, "/" at the root.
std::string HostDirectoryOf(const std::string& host_path);

/// fsync of a directory, so that the names created, renamed or deleted in it
/// survive a power loss. Returns 0, 3 when it does not exist, or the DOS
/// error. A file system that cannot flush a directory (EINVAL) counts as done.
int FlushHostDirectory(const std::string& host_dir);
int FlushHostDirectoryOf(const std::string& host_path);
/// Flushes the directories of both paths, once when they are the same.
int FlushHostDirectoriesOf(const std::string& host_a, const std::string& host_b);

/// host_target + kTemporaryMark + a few random lower-case letters and digits.
std::string TemporaryHostName(const std::string& host_target);

/// Creates a new temporary beside `host_target` with
/// open(O_CREAT|O_EXCL|O_CLOEXEC|access, 0666), trying other names while one
/// exists. Returns the descriptor and fills *temp_host, or -1 with errno set.
int OpenNewTemporary(const std::string& host_target, int access, std::string* temp_host);

}  // namespace platform
