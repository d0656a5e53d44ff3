#pragma once
// For kestview's tests (header only): summary.log read back, and the CSV
// files kestview writes.

#include <map>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/test_env.h"

namespace kestview {

struct SummaryCaller {
  int64_t minutes = 0;
  int logons = 0;
  int illegal = 0;
  bool operator==(const SummaryCaller&) const = default;
};

/// HH:MM (hours in full) as minutes.
inline int64_t MinutesOf(const std::string& text) {
  const std::size_t colon = text.find(':');
  return std::stoll(text.substr(0, colon)) * 60 + std::stoll(text.substr(colon + 1));
}

struct SummaryFile {
  std::map<std::string, SummaryCaller> callers;  // by name, blanks at the end dropped
  std::map<int, int64_t> nodes;                  // node line: minutes
};

/// A summary's user and node lines summed by user, and its node lines.
inline SummaryFile ReadSummary(const std::string& text) {
  SummaryFile s;
  const std::vector<std::string> lines = testsupport::Lines(text);
  std::size_t i = 2;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string& l = lines[i];
    std::string name = l.substr(0, 25);
    name.erase(name.find_last_not_of(' ') + 1);
    const std::size_t time_end = l.find(' ', 27);
    // After the time: 8 blanks, the node (2), 9 blanks, logons, 12 blanks, illegal.
    const std::size_t logons_at = time_end + 8 + 2 + 9;
    const std::size_t logons_end = l.find(' ', logons_at);
    SummaryCaller& c = s.callers[name];
    c.minutes += MinutesOf(l.substr(27, time_end - 27));
    c.logons += std::stoi(l.substr(logons_at, logons_end - logons_at));
    c.illegal += std::stoi(l.substr(logons_end + 12));
  }
  for (i += 3; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const std::size_t end = l.find(' ', 2);
    s.nodes[std::stoi(l.substr(2, end - 2))] = MinutesOf(l.substr(end + 9));
  }
  return s;
}

/// The rows of a CSV file kestview wrote (no field of it holds a line end),
/// the header row first.
inline std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : testsupport::Lines(testsupport::ReadFile(path))) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted) {
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          cells.back() += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          cells.back() += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        cells.emplace_back();
      } else {
        cells.back() += c;
      }
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

/// A CSV file's rows as maps from the column's name to the cell.
inline std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& path) {
  std::vector<std::vector<std::string>> rows = ReadCsv(path);
  std::vector<std::map<std::string, std::string>> out;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::map<std::string, std::string> m;
    for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c)
      m[rows[0][c]] = rows[r][c];
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace kestview
