/*
 * Folds the host's many errno values into a few DOS numbers, and puts some of those into words.
 * The direction counts only for EIO and for values not listed.
 */
#include "platform/dos_error.h"

#include <cerrno>

namespace platform {

int DosErrorFromErrno(int host_errno, IoDirection direction) {
  switch (host_errno) {
    case 0:
      return kOk;
    case ENOENT:
      // A missing directory part also arrives as ENOENT and gives 2; a caller that wants 3 for it
      // must map it itself, as DirectoryLock::Acquire does.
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
      // With kOther, EIO counts as a write error, 101, while an unlisted errno gives 5.
      return direction == IoDirection::kRead ? kDiskReadError : kDiskWriteError;
    case EBADF:
      return kFileNotOpen;
    default:
      return direction == IoDirection::kRead    ? kDiskReadError
             : direction == IoDirection::kWrite ? kDiskWriteError
                                                : kAccessDenied;
  }
}

std::string DosErrorText(int dos_error) {
  switch (dos_error) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kAccessDenied:
      return "access denied";
    case kDiskReadError:
      return "read error";
    case kDiskWriteError:
      return "write error (disk full?)";
    default:
      return "DOS error " + std::to_string(dos_error);
  }
}

}  // namespace platform
