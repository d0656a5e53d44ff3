/*
 * Tries a name, then its numbered alternatives in rising order, and returns the first that the
 * caller's predicate calls free.
 */
#include "run/free_names.h"

#include "platform/text.h"

namespace kestrel {

std::string SeriesStem(std::string_view path, const NameSeries& series) {
  const std::size_t cut = series.prefix.size() + series.digits;
  // A path shorter than the cut gives an empty stem, where the unsigned subtraction would wrap.
  return std::string(path.substr(0, path.size() >= cut ? path.size() - cut : 0));
}

std::optional<std::string> FindFreeName(std::string_view path, const NameSeries& series,
                                        const std::function<bool(const std::string&)>& taken) {
  std::string name(path);
  if (!taken(name)) return name;
  const std::string stem = SeriesStem(path, series) + std::string(series.prefix);
  // With kNumberedZips, A.zip loses "zip" and becomes A.z01, A.z02 and so on to A.z99.
  for (unsigned i = 1; i <= series.last; ++i) {
    name = stem + platform::ZeroPad(i, static_cast<int>(series.digits));
    if (!taken(name)) return name;
  }
  return std::nullopt;
}

}  // namespace kestrel
