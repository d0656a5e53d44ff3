#pragma once
// For kestview's tests (header only): nights of records with real times,
// cut where kestrel would cut them, and their figures counted straight
// from the records, minute by minute, not through kestview.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/dbf_reader.h"
#include "tests/support/dbf_writer.h"

namespace kestview {

struct TimedRecords {
  std::vector<testsupport::Activity> records;  // in table order
  std::vector<int64_t> stamps;                 // minutes from 1970, by record
  std::vector<bool> timed;                     // false: no calendar date or time of day
};

inline int64_t StampOf(int year, int month, int day, int hour, int minute) {
  // Days from civil (the same reckoning as any calendar, written again here).
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  return days * 1440 + hour * 60 + minute;
}

/// "YYYYMMDD" and "HH:MM" of a stamp.
inline void TextsOf(int64_t stamp, std::string* date, std::string* time) {
  const int64_t z = stamp / 1440 + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  *date = buf;
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(stamp % 1440 / 60),
                static_cast<int>(stamp % 60));
  *time = buf;
}

/// Callers on `nodes` nodes from `from` to `to` (stamps): logons, a few
/// activities, mostly a logoff, sometimes a first call or an illegal
/// logon, and records of the system without a name.
inline TimedRecords GenerateTimed(int64_t from, int64_t to, int nodes,
                                  const std::vector<std::string>& callers, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::pair<int64_t, testsupport::Activity>> all;
  for (int node = 1; node <= nodes; ++node) {
    int64_t t = from + pick(40);
    auto add = [&](const std::string& user, const std::string& code) {
      testsupport::Activity a;
      a.user = user;
      a.node = testsupport::NodeField(node);
      a.code = code;
      a.text = "event";
      TextsOf(t, &a.date, &a.time);
      all.emplace_back(t, a);
    };
    while (t < to) {
      const std::string& user =
          callers[static_cast<std::size_t>(pick(static_cast<int>(callers.size())))];
      const int kind = pick(16);
      if (kind == 0) {
        add(user, "!");
      } else if (kind == 1) {
        add("", "S");
      } else {
        add(user, kind == 2 ? "N" : "O");
        for (int k = 1 + pick(4); k > 0 && t < to; --k) {
          t += 1 + pick(9);
          add(user, " ");
        }
        if (pick(8) != 0 && t < to) {
          t += 1 + pick(4);
          add(user, "F");
        }
      }
      t += pick(120);
    }
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  TimedRecords out;
  for (auto& [stamp, a] : all) {
    if (stamp >= to) continue;
    out.stamps.push_back(stamp);
    out.records.push_back(a);
    out.timed.push_back(true);
  }
  return out;
}

/// The records of an activity table, straight from its bytes.
inline TimedRecords TimedOfTable(const std::string& table) {
  TimedRecords out;
  auto digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (const std::string& r : testsupport::ParseDbf(table).records) {
    testsupport::Activity a;
    a.user = r.substr(9, 25);
    a.user.erase(
        a.user.find_last_not_of(' ') == std::string::npos ? 0 : a.user.find_last_not_of(' ') + 1);
    a.node = r.substr(34, 4);
    a.date = r.substr(38, 8);
    a.time = r.substr(46, 5);
    a.code = r.substr(67, 1);
    bool timed = digits(a.date) && digits(a.time.substr(0, 2)) && a.time[2] == ':' &&
                 digits(a.time.substr(3, 2));
    int64_t stamp = 0;
    if (timed) {
      const int y = std::stoi(a.date.substr(0, 4)), m = std::stoi(a.date.substr(4, 2)),
                d = std::stoi(a.date.substr(6, 2));
      const int h = std::stoi(a.time.substr(0, 2)), mi = std::stoi(a.time.substr(3, 2));
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      timed = y >= 1 && m >= 1 && m <= 12 && d >= 1 &&
              d <= kDays[m - 1] - (m == 2 && !leap ? 1 : 0) && h < 24 && mi < 60;
      if (timed) stamp = StampOf(y, m, d, h, mi);
    }
    out.records.push_back(a);
    out.stamps.push_back(stamp);
    out.timed.push_back(timed);
  }
  return out;
}

struct TimeCounts {
  std::map<std::string, int64_t> callers;  // by name, trailing blanks dropped
  std::map<std::string, int64_t> days;     // YYYY-MM-DD
  std::map<int, int64_t> nodes;
};

/// Real time on line, minute by minute: on each node, from one record of
/// a caller to his next when no other caller's record (nor an "F" without
/// a name) comes between, the earlier is not his "F" and the later not a
/// logon, forwards and at most a day apart, no minute of a node twice.
inline TimeCounts CountTime(const TimedRecords& t) {
  TimeCounts c;
  std::map<std::string, std::size_t> last;  // node text: index of its last record that counts
  std::map<std::string, int64_t> counted;   // node text: counted up to here
  for (std::size_t i = 0; i < t.records.size(); ++i) {
    const testsupport::Activity& a = t.records[i];
    if (a.user.empty() && a.code != "F") continue;
    auto it = last.find(a.node);
    if (it != last.end()) {
      const testsupport::Activity& b = t.records[it->second];
      const int64_t start = t.stamps[it->second], end = t.stamps[i];
      if (!a.user.empty() && a.user == b.user && b.code != "F" && a.code != "O" && a.code != "N" &&
          t.timed[i] && t.timed[it->second] && end >= start && end - start <= 1440) {
        const int64_t from = counted.count(a.node) ? std::max(start, counted[a.node]) : start;
        if (end > from) counted[a.node] = end;
        for (int64_t m = from; m < end; ++m) {
          std::string date, time;
          TextsOf(m, &date, &time);
          ++c.days[date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2)];
          ++c.callers[a.user];
          ++c.nodes[std::stoi(a.node)];
        }
      }
    }
    last[a.node] = i;
  }
  return c;
}

}  // namespace kestview
