#include "platform/dos_error.h"

#include <cerrno>

namespace platform {

int DosErrorFromErrno(int host_errno, IoDirection direction) {
  switch (host_errno) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
      return kAccessDenied;
    case ENOMEM:
      return kNotEnoughMemory;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskWriteError;
    case EROFS:
      return kWriteProtected;
    case EIO:
      return direction == IoDirection::kRead ? kDiskReadError : kDiskWriteError;
    case EBADF:
      return kFileNotOpen;
    default:
      return direction == IoDirection::kRead ? kDiskReadError
             : direction == IoDirection::kWrite ? kDiskWriteError
                                                : kAccessDenied;
  }
}

}  // namespace platform
