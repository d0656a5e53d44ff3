#pragma once
// Bytes from a table shown in a line for the operator: a NUL would cut the
// line and an ESC would reach the terminal, so every byte outside printable
// ASCII is written as \xNN.

#include <string>
#include <string_view>

namespace table {

/// The bytes with each one outside 0x20 to 0x7E written as "\x" and two
/// hexadecimal digits ("\x00", "\x1b"); the others unchanged.
std::string EscapedBytes(std::string_view bytes);

}  // namespace table
