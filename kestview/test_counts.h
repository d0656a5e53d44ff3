#pragma once
// For kestview's tests (header only): the counts of each day's records of
// activity tables, taken straight from their bytes, not through kestview.

#include <map>
#include <set>
#include <string>

#include "tests/support/dbf_reader.h"

namespace kestview {

struct DayCounts {
  int logons = 0;
  int first_calls = 0;
  int illegal = 0;
  std::set<std::string> callers;
  bool operator==(const DayCounts&) const = default;
};

/// Adds the records of one table to counts by date (YYYY-MM-DD); records
/// without a caller's name count nowhere.
inline void CountDays(const std::string& table, std::map<std::string, DayCounts>* days) {
  // The activity layout's places: name 9, date 38, code 67 (from the
  // deletion flag).
  for (const std::string& r : testsupport::ParseDbf(table).records) {
    const std::string user = r.substr(9, 25);
    if (user == std::string(25, ' ')) continue;
    const std::string date = r.substr(38, 4) + "-" + r.substr(42, 2) + "-" + r.substr(44, 2);
    DayCounts& d = (*days)[date];
    const char code = r[67];
    if (code == 'O' || code == 'N') ++d.logons;
    if (code == 'N') ++d.first_calls;
    if (code == '!') ++d.illegal;
    d.callers.insert(user);
  }
}

}  // namespace kestview
