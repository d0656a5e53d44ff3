#pragma once
// Text helpers shared by every program.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// The system's text-to-number conversion (node number, purge age, speed):
/// leading blanks are skipped, then an optional sign and decimal digits up to
/// the last character ("$" introduces hexadecimal digits). Anything else, the
/// empty text, trailing blanks and values outside 16 bits included, gives 0.
int16_t TextToNumber(std::string_view text);

/// Like TextToNumber, but tells whether the text was a valid number at all.
bool ParseNumber(std::string_view text, int16_t* value);

/// n written with `width` digits, zero-padded ("7" -> "007" for width 3).
std::string ZeroPad(unsigned n, int width);

}  // namespace platform
