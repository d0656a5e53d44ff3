#pragma once
// Host-level pieces that the layer's own writers share: flushing a
// directory and creating temporaries. Only platform/ includes this header;
// every name here is a host path, already resolved.

#include <sys/stat.h>

#include <string>

namespace platform {

/// Opens an existing regular file for `access` (O_RDONLY, O_WRONLY or
/// O_RDWR). The name is looked at before it is opened, so that a FIFO (whose
/// open waits for its other end), a device (whose open can act on it), a
/// socket or a directory is refused with 5 and never opened; the open itself
/// never waits, and the open file is checked again. With `follow_link`
/// false a symbolic link at the last part is refused with 5 as well; a link
/// in a directory part is always followed. Returns the descriptor
/// (close-on-exec, blocking I/O) and fills *st, or -1 with *err set to the
/// DOS error.
int OpenRegular(const std::string& host, int access, bool follow_link, struct stat* st, int* err);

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
