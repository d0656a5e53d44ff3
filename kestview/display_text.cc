/*
 * Turns stored names, file names, counts and minutes into the text that the page and the CSV files
 * show. The functions keep no state: some append to the caller's string and the others return a
 * new one. Changing the character set and escaping are separate steps. DisplayName leaves
 * characters such as < as they are, so a name meant for HTML must still go through AppendEscaped,
 * and one meant for a CSV file through AppendCsvField.
 */
#include "kestview/display_text.h"

#include <cmath>
#include <cstdio>

#include "reports/report_text.h"

namespace kestview {
namespace {

// Code page 437: the glyphs of bytes 0 to 31 (0 shown as a blank), then
// of 128 to 255.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// Byte 0x7F falls between the two tables, so its glyph needs a constant of its own.
constexpr char16_t kDelete = 0x2302;
constexpr int64_t kMinutesADay = 1440;

// Writes one 16-bit code point as one to three bytes. It does not combine surrogate pairs, and the
// tables hold none. For example, 0x263A becomes E2 98 BA.
void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string DisplayName(std::string_view stored) {
  // The end is trimmed on the stored bytes, before any conversion: blanks and NULs go in any mix,
  // while a NUL further in stays and shows as a blank.
  std::size_t end = stored.size();
  while (end > 0 && (stored[end - 1] == ' ' || stored[end - 1] == '\0')) --end;
  std::string out;
  out.reserve(end);
  for (std::size_t i = 0; i < end; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the test for control bytes
    // and index before the start of kLow.
    const unsigned char b = static_cast<unsigned char>(stored[i]);
    if (b < 0x20) {
      AppendUtf8(out, kLow[b]);
    } else if (b == 0x7F) {
      AppendUtf8(out, kDelete);
    } else if (b >= 0x80) {
      AppendUtf8(out, kHigh[b - 0x80]);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// Goes over the input once, so the & of an entity just written is not escaped again. Text that is
// already escaped would be escaped twice.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

namespace {

/// A plain signed number ("-3", "+12.5"), which a spreadsheet reads as a
/// number, not as a formula.
bool SignedNumber(std::string_view text) {
  // The first character is not looked at here, as the caller has already found it to be a sign. A
  // digit must come before the dot and after it, so "+.5" and "-1." are both refused.
  if (text.size() < 2) return false;
  std::size_t i = 1, digits = 0, dots = 0;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && dots == 0 && digits > 0) {
      ++dots;
    } else {
      return false;
    }
  }
  return digits > 0 && text.back() != '.';
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view text) {
  // Declared outside the block below because text may come to point into it and is read until the
  // end of the function.
  std::string guarded;
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos &&
      !((text[0] == '-' || text[0] == '+') && SignedNumber(text))) {
    // The apostrophe is added before the quoting is decided, so it ends up inside the quotes: =1,2
    // is written as "'=1,2".
    guarded = "'" + std::string(text);
    text = guarded;
  }
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string DisplayFileName(std::string_view name) {
  std::string out;
  auto escape = [&out](unsigned char b) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7F) {
      escape(b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A whole, shortest UTF-8 sequence of a scalar value stays.
    const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                               : b >= 0xE0 && b <= 0xEF ? 3
                               : b >= 0xF0 && b <= 0xF4 ? 4
                                                        : 0;
    // A length of 0 marks a byte that cannot begin a sequence. The length is compared with the
    // rest of the name first, so the loop never reads past its end.
    bool whole = length > 0 && i + length <= name.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    }
    // The second byte has a narrower range after four lead bytes: lower values after E0 and F0
    // would be overlong forms, higher ones after ED surrogates, and after F4 code points above
    // U+10FFFF.
    if (whole && length >= 3) {
      const unsigned char c = static_cast<unsigned char>(name[i + 1]);
      if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) || (b == 0xF0 && c < 0x90) ||
          (b == 0xF4 && c >= 0x90)) {
        whole = false;
      }
    }
    // Only this one byte is escaped, and the next is judged afresh, so a valid character right
    // after a broken sequence is kept.
    if (!whole) {
      escape(b);
      ++i;
      continue;
    }
    out.append(name.substr(i, length));
    i += length;
  }
  return out;
}

std::string CountText(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 1234567 before the 2 (six
    // left) and the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string DurationText(int64_t minutes) {
  if (minutes < 0) return "-" + DurationText(-minutes);
  if (minutes < kMinutesADay) return reports::FormatMinutes(minutes);
  char text[48];
  // For 7846517 minutes this gives 5448 days with 1397 minutes over, hence "5448 d 23:17".
  std::snprintf(text, sizeof text, "%lld d %02d:%02d",
                static_cast<long long>(minutes / kMinutesADay),
                static_cast<int>(minutes % kMinutesADay / 60), static_cast<int>(minutes % 60));
  return text;
}

std::string OneDecimal(double value) {
  char text[32];
  // The sign is checked on the rounded text, not on the value: -0.01 loses its minus, while -0.06
  // stays "-0.1".
  std::snprintf(text, sizeof text, "%.1f", value);
  // No "-0.0" for a share that rounds to nothing.
  return std::string(text) == "-0.0" ? "0.0" : text;
}

std::string MinutesText(int64_t minutes) {
  if (minutes < 0) return "-" + reports::FormatMinutes(-minutes);
  return reports::FormatMinutes(minutes);
}

}  // namespace kestview
