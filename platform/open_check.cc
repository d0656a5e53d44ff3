#include "platform/open_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/host_file_system.h"

namespace platform {

namespace host {

bool ProvenNotOpenElsewhere(std::string_view dos_name) {
  std::string host;
  if (ResolveExisting(dos_name, &host) != kOk) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel grants a write lease only while this is the one open file of
  // the inode (under any of its names); it is given back at once.
  const bool alone = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (alone) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  return alone;
}

}  // namespace host

}  // namespace platform
