#pragma once
// DOS error numbers and the mapping of host errors onto them.

#include <string>

namespace platform {

enum DosError : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kNotEnoughMemory = 8,
  kInvalidDrive = 15,
  kLockViolation = 33,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kWriteProtected = 150,
};

enum class IoDirection { kOther, kRead, kWrite };

/// Maps a host errno onto the DOS error the system reports for it.
int DosErrorFromErrno(int host_errno, IoDirection direction = IoDirection::kOther);

/// A DOS error as the archivers and kestview name it in their messages
/// ("file not found", "read error", ..., "DOS error N").
std::string DosErrorText(int dos_error);

}  // namespace platform
