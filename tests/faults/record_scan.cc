/*
 * Reads what a run left in a BBS tree, using nothing but the files themselves, and turns it into
 * tables, records and problem texts. ArchiveTables and PendingTables pick files by lower-cased
 * name and send the bytes, read directly or inflated from a zip, through Table, which splits out
 * the records. TableProblems and UnsoundZips then judge form, the latter by running unzip through
 * RunProgram. Findings come back as strings, and directory listings are sorted so that results do
 * not depend on directory order.
 */
#include "tests/faults/record_scan.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "table/dbf_table.h"
#include "tests/faults/process_runner.h"
#include "tests/support/dbf_reader.h"

namespace fs = std::filesystem;

namespace faults {

// An unreadable file looks the same as an empty one here; TableProblems later reports either as
// "not a table (0 bytes)".
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which bytes above 0x7F can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

namespace {

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whole records of table bytes; none for what is not a table at all.
std::vector<std::string> RecordsOf(const std::string& bytes) {
  if (bytes.size() < 32) return {};
  testsupport::ParsedDbf parsed = testsupport::ParseDbf(bytes);
  // At 64 bytes or more, the mark byte that Comparable clears, 62 from the end, lies inside the
  // record.
  if (parsed.header_length < 32 || parsed.record_length < 64) return {};
  return parsed.records;
}

FoundTable Table(TableKind kind, std::string where, std::string bytes) {
  FoundTable t{kind, std::move(where), std::move(bytes), {}};
  // Parses t.bytes, not the parameter, which has been moved from by now.
  t.records = RecordsOf(t.bytes);
  return t;
}

// Closes the archive on each return path without writing anything back to it.
struct ZipDiscard {
  void operator()(zip_t* za) const { zip_discard(za); }
};

// Members of a zip: name -> bytes; `only` limits them to one name
// (case-blind). A zip or member that cannot be read is a problem.
std::map<std::string, std::string> ZipMembers(const std::string& path, const std::string& only,
                                              std::vector<std::string>* problems) {
  std::map<std::string, std::string> members;
  int zerr = 0;
  std::unique_ptr<zip_t, ZipDiscard> za(zip_open(path.c_str(), ZIP_RDONLY, &zerr));
  if (!za) {
    problems->push_back(fs::path(path).filename().string() + " does not open as a zip");
    return members;
  }
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
    // Names are compared in lower case but stored as the zip spells them, so a filter of
    // "oldsys.dbf" can yield the key "OLDSYS.DBF". An entry without a name is skipped and not
    // noted as a problem.
    if (name == nullptr || (!only.empty() && Lower(name) != Lower(only))) continue;
    zip_file_t* f = zip_fopen_index(za.get(), static_cast<zip_uint64_t>(i), 0);
    std::string bytes;
    bool ok = f != nullptr;
    char buf[65536];
    // A read of 0 ends the member, a negative one marks it bad. An empty member is therefore kept
    // with no bytes, while a partly inflated one is dropped whole.
    while (ok) {
      zip_int64_t got = zip_fread(f, buf, sizeof buf);
      if (got < 0) ok = false;
      if (got <= 0) break;
      bytes.append(buf, static_cast<std::size_t>(got));
    }
    if (f) zip_fclose(f);
    if (!ok) {
      problems->push_back(fs::path(path).filename().string() + ":" + name + " does not inflate");
      continue;
    }
    members[name] = std::move(bytes);
  }
  return members;
}

bool Digits(const std::string& s, std::size_t from, std::size_t n) {
  if (s.size() < from + n) return false;
  for (std::size_t i = from; i < from + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// MMDDYYSL. and an extension, in lower case.
bool Dated(const std::string& lower) {
  // In "010299sl.log" the digits fill 0 to 5, "sl." 6 to 8 and the extension 9 to 11. The length
  // test comes first so that callers may index up to 11. The digits are not checked to be a real
  // date.
  return lower.size() == 12 && Digits(lower, 0, 6) && lower.compare(6, 3, "sl.") == 0;
}
// MMDDYYSL.log, MMDDYYSL.001 to .999
bool IsDatedCopy(const std::string& lower) {
  return Dated(lower) && (lower.compare(9, 3, "log") == 0 || Digits(lower, 9, 3));
}
// MMDDYYSL.zip, MMDDYYSL.z01 to .z99
bool IsDatedZip(const std::string& lower) {
  return Dated(lower) &&
         (lower.compare(9, 3, "zip") == 0 || (lower[9] == 'z' && Digits(lower, 10, 2)));
}

}  // namespace

std::string Comparable(const std::string& record) {
  std::string r = record;
  // A 200-byte record has index 138 cleared; one shorter than 62 bytes comes back unchanged.
  if (r.size() >= 62) r[r.size() - 62] = '\0';
  return r;
}

std::string SerialOf(const std::string& record) {
  // "abc #7-12 x" gives "#7-12"; without a space after it the serial runs to the end of the
  // record.
  std::size_t at = record.find('#');
  if (at == std::string::npos) return "?";
  std::size_t end = record.find(' ', at);
  return record.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string FindCaseBlind(const std::string& dir, const std::string& name) {
  // An exact match wins over one that differs in case; among several of the latter, the first in
  // sorted order is taken.
  for (const auto& n : Names(dir)) {
    if (n == name) return n;
  }
  for (const auto& n : Names(dir)) {
    if (Lower(n) == Lower(name)) return n;
  }
  return "";
}

std::vector<FoundTable> ArchiveTables(const BbsPaths& bbs, std::vector<std::string>* problems) {
  std::vector<FoundTable> tables;
  const std::string dir = bbs.Archives();
  for (const auto& name : Names(dir)) {
    const std::string lower = Lower(name);
    const std::string path = dir + "/" + name;
    if (lower == "oldsys.dbf" || IsDatedCopy(lower)) {
      tables.push_back(Table(lower == "oldsys.dbf" ? TableKind::kOldsys : TableKind::kDated,
                             "ARCHIVES/" + name, Read(path)));
    } else if (lower == "oldsys.zip" || IsDatedZip(lower)) {
      const bool oldsys = lower == "oldsys.zip";
      // The empty filter takes every member of a dated zip, whatever its name.
      for (auto& [member, bytes] : ZipMembers(path, oldsys ? "oldsys.dbf" : "", problems)) {
        tables.push_back(Table(oldsys ? TableKind::kOldsysMember : TableKind::kDated,
                               "ARCHIVES/" + name + ":" + member, std::move(bytes)));
      }
    }
  }
  return tables;
}

bool HasJournal(const BbsPaths& bbs) { return !FindCaseBlind(bbs.Log(), "tempsys.jnl").empty(); }

std::vector<FoundTable> PendingTables(const BbsPaths& bbs) {
  std::vector<FoundTable> tables;
  if (std::string n = FindCaseBlind(bbs.Sl(), "SYSLOG.DBF"); !n.empty()) {
    tables.push_back(Table(TableKind::kPending, "SL/" + n, Read(bbs.Sl() + "/" + n)));
  }
  // Without the journal, a tempsys.dbf or syslog.kst in the tree is not counted as pending.
  if (HasJournal(bbs)) {
    if (std::string n = FindCaseBlind(bbs.Log(), "tempsys.dbf"); !n.empty()) {
      tables.push_back(
          Table(TableKind::kPending, "LOG/" + n + " (journal)", Read(bbs.Log() + "/" + n)));
    }
    if (std::string n = FindCaseBlind(bbs.Sl(), "syslog.kst"); !n.empty()) {
      tables.push_back(
          Table(TableKind::kPending, "SL/" + n + " (journal)", Read(bbs.Sl() + "/" + n)));
    }
  }
  return tables;
}

std::vector<std::string> TableProblems(const FoundTable& table, const std::string& scratch) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& what) { problems.push_back(table.where + ": " + what); };
  if (table.bytes.size() < 32) {
    problem("not a table (" + std::to_string(table.bytes.size()) + " bytes)");
    return problems;
  }
  testsupport::ParsedDbf parsed = testsupport::ParseDbf(table.bytes);
  const std::size_t whole = parsed.records.size();
  if (parsed.header_count != whole) {
    problem("header count " + std::to_string(parsed.header_count) + ", " + std::to_string(whole) +
            " whole records");
  }
  // With a 97-byte header and 3 records of 200 bytes, end is 697, so the table must be exactly 698
  // bytes with 0x1A at index 697.
  const std::size_t end = static_cast<std::size_t>(parsed.header_length) +
                          whole * static_cast<std::size_t>(parsed.record_length);
  if (table.bytes.size() != end + 1 || table.bytes[end] != '\x1A') {
    problem("no 0x1A right after the records (" + std::to_string(table.bytes.size() - end) +
            " bytes after them)");
  }
  // DbfTable is tried only on a table whose form is right.
  if (!problems.empty()) return problems;

  // The project's own reader must take every record the header counts.
  const std::string file = scratch + "/table-check.dbf";
  {
    // The inner block closes the stream, so the bytes are on file before DbfTable opens it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(table.bytes.data(), static_cast<std::streamsize>(table.bytes.size()));
  }
  table::DbfTable reader;
  reader.TableName = file;
  reader.OpenTable();
  if (!reader.IsOpen()) {
    problem("refused by DbfTable: " + reader.RefusalReason());
  } else {
    std::size_t read = 0;
    // Records are numbered from 1, and the end is tested before each read, so an empty table
    // counts 0.
    for (int32_t n = 1; !reader.TableAtEnd(); ++n) {
      reader.ReadRecord(n);
      ++read;
    }
    reader.CloseTable();
    if (read != whole) {
      problem("DbfTable reads " + std::to_string(read) + " of " + std::to_string(whole) +
              " records");
    }
  }
  fs::remove(file);
  return problems;
}

std::map<std::string, std::string> ZipContents(const std::string& path,
                                               std::vector<std::string>* problems) {
  return ZipMembers(path, "", problems);
}

std::vector<std::string> UnsoundZips(const BbsPaths& bbs, const std::string& scratch) {
  std::vector<std::string> bad;
  for (const auto& name : Names(bbs.Archives())) {
    const std::string lower = Lower(name);
    if (lower != "oldsys.zip" && !IsDatedZip(lower)) continue;
    Launch test;
    test.program = "/usr/bin/unzip";
    test.args = {"-tq", bbs.Archives() + "/" + name};
    test.env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    test.out_file = scratch + "/unzip.out";
    test.err_file = scratch + "/unzip.err";
    test.timeout_seconds = 60;
    Outcome r = RunProgram(test);
    // Any failure to run counts as well: 127 when unzip cannot be executed, 137 (128 + 9) when it
    // is killed after 60 seconds.
    if (r.exit_code != 0) {
      bad.push_back(name + " fails unzip -t (exit " + std::to_string(r.exit_code) + ")");
    }
  }
  return bad;
}

std::vector<std::string> Leftovers(const BbsPaths& bbs) {
  std::vector<std::string> left;
  // Unlike Names, this throws if the root cannot be opened, and it looks at directories as well as
  // files.
  for (const auto& e : fs::recursive_directory_iterator(bbs.root)) {
    const std::string name = e.path().filename().string();
    const std::string lower = Lower(name);
    // The first two must match the whole name in any case; the temporaries match anywhere within
    // the name, but only in this exact case.
    if (lower == "tempsys.jnl" || lower == "syslog.kst" ||
        name.find(".kcopy-") != std::string::npos || name.find("~pkunzip.") != std::string::npos) {
      left.push_back(fs::relative(e.path(), bbs.root).string());
    }
  }
  std::sort(left.begin(), left.end());
  return left;
}

}  // namespace faults
