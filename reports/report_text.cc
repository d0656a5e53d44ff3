/*
 * Cuts and splits event texts for report lines, and converts between clock times, minute counts
 * and HH:MM text. LineText runs CutText first and passes only long results to WrapText;
 * AddStretchMinutes feeds two SplitTime results to StretchMinutes. Texts come back as views, so
 * the caller's characters must outlive them.
 */
#include "reports/report_text.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "platform/text.h"

namespace reports {

std::string_view CutText(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: the high bit of each blank byte, then of each
    // blank byte followed by a blank; words overlap by one byte so that no
    // pair is missed.
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    // The step is 7 because the shift below brings in zeros, so a pair starting at byte 7 is seen
    // only as byte 0 of the next word.
    for (; i + 8 <= n; i += 7) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      uint64_t x = w ^ kBlanks;
      // Adding 0x7f to seven bits never carries into the next byte, so exactly the blank bytes end
      // as 0x80.
      uint64_t blank = ~(((x & kLow7) + kLow7) | x | kLow7);
      uint64_t pair = blank & (blank >> 8);
      if (pair != 0)
        return text.substr(0, i + static_cast<std::size_t>(std::countr_zero(pair) >> 3));
    }
  }
  // Takes the fewer than eight bytes left, or the whole text on other byte orders.
  for (; i + 1 < n; ++i) {
    if (p[i] == ' ' && p[i + 1] == ' ') return text.substr(0, i);
  }
  return text;
}

Wrapped WrapText(std::string_view text, int limit) {
  for (int p = limit; p >= 1; --p) {
    std::size_t i = static_cast<std::size_t>(p - 1);
    if (i < text.size() && text[i] == ' ') return {text.substr(0, i), text.substr(i + 1)};
  }
  return {text, {}};
}

void SplitTime(std::string_view time, int16_t* hours, int16_t* minutes) {
  std::string_view h = time.size() > 3 ? time.substr(0, time.size() - 3) : std::string_view{};
  std::string_view m = time.size() > 2 ? time.substr(time.size() - 2) : time;
  *hours = platform::TextToNumber(h);
  *minutes = platform::TextToNumber(m);
}

int StretchMinutes(int h1, int m1, int h2, int m2) {
  int d = (h2 - h1) * 60 + (m2 - m1);
  if (h2 > h1 || (h2 == h1 && m2 >= m1)) return d;
  // 23:50 to 00:10 gives d = -1420, and a day's 1440 minutes make it 20.
  if (h2 < h1) return d + 1440;
  return 0;
}

int AddStretchMinutes(std::string_view start, std::string_view end) {
  int16_t h1, m1, h2, m2;
  SplitTime(start, &h1, &m1);
  SplitTime(end, &h2, &m2);
  return StretchMinutes(h1, m1, h2, m2);
}

void AppendNumber(std::string& out, int64_t value) {
  // Twenty characters hold the longest int64_t with its sign, so to_chars cannot run out of room.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendMinutes(std::string& out, int64_t minutes) {
  // Each part has at least two characters, padded in front with a 0.
  auto two = [&out](int64_t v) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    if (end - digits < 2) out += '0';
    out.append(digits, end);
  };
  if (minutes < 60) {
    out += "00:";
    two(minutes);
    return;
  }
  two(minutes / 60);
  out += ':';
  two(minutes % 60);
}

std::string FormatMinutes(int64_t minutes) {
  std::string out;
  AppendMinutes(out, minutes);
  return out;
}

Wrapped LineText(std::string_view event_text, int limit) {
  std::string_view text = CutText(event_text);
  if (text.size() >= static_cast<std::size_t>(limit)) return WrapText(text, limit);
  return {text, {}};
}

}  // namespace reports
