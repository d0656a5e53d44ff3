#pragma once
// Whether some other program still has a file open.

#include <string_view>

namespace platform {

/// True when the host proves that no other open file refers to the file
/// (a write lease is granted only then). False when it cannot prove it: the
/// file is open elsewhere, belongs to another user, or the file system
/// knows no leases. Never blocks, never changes the file.
bool ProvenNotOpenElsewhere(std::string_view dos_name);

}  // namespace platform
