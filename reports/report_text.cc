#include "reports/report_text.h"

#include "platform/text.h"

namespace reports {

std::string_view CutText(std::string_view text) {
  std::size_t at = text.find("  ");
  return at == std::string_view::npos ? text : text.substr(0, at);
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
  if (h2 < h1) return d + 1440;
  return 0;
}

int AddStretchMinutes(std::string_view start, std::string_view end) {
  int16_t h1, m1, h2, m2;
  SplitTime(start, &h1, &m1);
  SplitTime(end, &h2, &m2);
  return StretchMinutes(h1, m1, h2, m2);
}

std::string FormatMinutes(int64_t minutes) {
  auto two = [](int64_t v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
  };
  if (minutes < 60) return "00:" + two(minutes);
  return two(minutes / 60) + ":" + two(minutes % 60);
}

}  // namespace reports
