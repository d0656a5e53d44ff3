#pragma once
// Outside checks for the tests of the disposal and the archiving: Info-ZIP
// reads every zip, Python's dbfread every archive table.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bbs_fixture.h"
#include "tests/support/test_env.h"

namespace archiving_checks {

/// The records of a dBase table as an outside reader counts them, or -1
/// when it refuses the table.
inline int DbfReadCount(const std::string& path) {
  testsupport::RunResult r = testsupport::Run(
      "/usr/bin/python3", {"-c",
                           "import sys, dbfread\n"
                           "t = dbfread.DBF(sys.argv[1], load=False)\n"
                           "print(sum(1 for _ in t.records) + sum(1 for _ in t.deleted))\n",
                           path});
  if (r.exit_code != 0) return -1;
  return std::stoi(r.out);
}

/// True when Info-ZIP's `unzip -t` finds no error in the archive.
inline bool UnzipTestPasses(const std::string& zip) {
  testsupport::RunResult r = testsupport::Run("/usr/bin/unzip", {"-t", zip});
  return r.exit_code == 0 && r.out.find("No errors detected") != std::string::npos;
}

/// Member names as `zipinfo -1` lists them (empty when zipinfo refuses).
inline std::vector<std::string> ZipMembers(const std::string& zip) {
  testsupport::RunResult r = testsupport::Run("/usr/bin/zipinfo", {"-1", zip});
  if (r.exit_code != 0) return {};
  return testsupport::Lines(r.out);
}

/// A member's bytes as `unzip -p` extracts them.
inline std::string UnzipMember(const std::string& zip, const std::string& member) {
  return testsupport::Run("/usr/bin/unzip", {"-p", zip, member}).out;
}

/// The header's record count of a dBase table held in memory.
inline uint32_t HeaderCount(const std::string& table) {
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(table.at(4 + i));
  return n;
}

/// n activity records with distinct users, numbered from `first`.
inline std::vector<testsupport::Activity> Activities(int n, int first = 1) {
  std::vector<testsupport::Activity> records(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    records[static_cast<std::size_t>(i)].user = "CALLER " + std::to_string(first + i);
    records[static_cast<std::size_t>(i)].node = testsupport::NodeField(1 + (first + i) % 9);
  }
  return records;
}

/// The text between two screen lines (exclusive).
inline std::string Between(const std::string& out, const std::string& from, const std::string& to) {
  std::size_t a = out.find(from);
  if (a == std::string::npos) return "<missing " + from + ">";
  a += from.size();
  std::size_t b = out.find(to, a);
  if (b == std::string::npos) return "<missing " + to + ">";
  return out.substr(a, b - a);
}

}  // namespace archiving_checks
