#pragma once
// The free-name search of reports and dated copies: a name that is taken
// gives way to the first of its numbered alternatives that is not.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

/// A numbered series: the alternatives replace the name's last
/// prefix.size() + digits characters by the prefix and 1..last, zero-padded
/// to `digits`.
struct NameSeries {
  std::string_view prefix;
  unsigned digits = 3;
  unsigned last = 999;
};
/// NAME.001 to NAME.999: reports and the dated separate copy.
inline constexpr NameSeries kNumberedNames{"", 3, 999};
/// NAME.z01 to NAME.z99: the dated separate zip.
inline constexpr NameSeries kNumberedZips{"z", 2, 99};

/// The name itself when `taken` says it is free, otherwise the first free
/// alternative of the series; nothing when every one is taken.
std::optional<std::string> FindFreeName(std::string_view path, const NameSeries& series,
                                        const std::function<bool(const std::string&)>& taken);

/// The stem the alternatives share (the name without its last characters),
/// for a message naming the series.
std::string SeriesStem(std::string_view path, const NameSeries& series);

}  // namespace kestrel
