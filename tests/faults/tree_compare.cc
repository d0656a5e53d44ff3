/*
 * Compares two directory trees and returns each difference as a sentence; an empty result means
 * they agree. CompareTrees pairs the files of each directory by name and passes a pair to the zip,
 * text or table comparison, where zips are always opened and other files only when their bytes
 * differ. Text and tables both rest on Lacking, called once in each direction, to find what is
 * missing and what is extra regardless of order. A last pass ignores file names and compares how
 * often each serial appears across all reports, so one lost report can give two messages.
 */
#include "tests/faults/tree_compare.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/faults/record_scan.h"
#include "tests/support/dbf_reader.h"

namespace fs = std::filesystem;

namespace faults {
namespace {

// The error code keeps a missing directory from throwing: it yields no names, and the caller then
// reports each expected file as missing. Subdirectories are skipped, so LOG and ARCHIVES do not
// appear among the files of SL.
std::set<std::string> Files(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file()) names.insert(e.path().filename().string());
  }
  return names;
}

// Either the name or the content is enough. "oldsys.zip" and "030405SL.z01" pass by name, "a.z1"
// does not. The name also covers an empty zip, which has no member and so does not begin with
// these four bytes.
bool IsZip(const std::string& name, const std::string& bytes) {
  const std::string lower = Lower(name);
  const std::size_t dot = lower.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : lower.substr(dot + 1);
  const bool zip_name = ext == "zip" || (ext.size() == 3 && ext[0] == 'z' &&
                                         std::isdigit(static_cast<unsigned char>(ext[1])) &&
                                         std::isdigit(static_cast<unsigned char>(ext[2])));
  return zip_name || bytes.compare(0, 4, "PK\x03\x04") == 0;
}

// Dropping the carriage return makes CRLF and LF lines equal, and a final newline adds no empty
// line. Texts with different bytes can therefore give equal lines, which TextDifference allows
// for.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Padding is stripped before the length is checked, so trailing spaces never cause the "...".
std::string Quoted(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.size() > 70) line = line.substr(0, 70) + "...";
  return "\"" + line + "\"";
}

// The lines of `want` that `got` lacks, as many times as it lacks them.
std::vector<std::string> Lacking(const std::vector<std::string>& got,
                                 const std::vector<std::string>& want) {
  std::map<std::string, int> have;
  for (const auto& l : got) ++have[l];
  std::vector<std::string> out;
  for (const auto& l : want) {
    // Each wanted line uses up one that is there. With one "a" in `got` and two in `want`, the
    // first sees 1 and passes, the second sees 0 and is reported. A line not in `got` starts at 0.
    if (have[l]-- <= 0) out.push_back(l);
  }
  return out;
}

// When one input is the start of the other, the position is the shorter length: "abc" against
// "abcd" gives 3.
std::string FirstDifference(const std::string& got, const std::string& want) {
  const std::size_t n = std::min(got.size(), want.size());
  std::size_t at = 0;
  while (at < n && got[at] == want[at]) ++at;
  return "first differing byte at " + std::to_string(at) + " (" + std::to_string(got.size()) +
         " bytes, " + std::to_string(want.size()) + " without a fault)";
}

std::string TextDifference(const std::string& got, const std::string& want) {
  const std::vector<std::string> g = TextLines(got), w = TextLines(want);
  const std::vector<std::string> missing = Lacking(g, w), extra = Lacking(w, g);
  if (missing.empty() && extra.empty()) {
    // Equal lines from unequal bytes leave only line ends or the final newline to differ, so the
    // byte position is given: "a\r\n" against "a\n" differs at 1.
    return g == w ? FirstDifference(got, want) : "the same lines in another order";
  }
  std::string what;
  if (!missing.empty()) {
    what += std::to_string(missing.size()) + " of " + std::to_string(w.size()) +
            " lines missing (first " + Quoted(missing.front()) + ")";
  }
  if (!extra.empty()) {
    what += std::string(what.empty() ? "" : ", ") + std::to_string(extra.size()) +
            " lines more than without a fault (first " + Quoted(extra.front()) + ")";
  }
  return what;
}

std::string TableDifference(const std::string& got, const std::string& want) {
  // A dBASE header takes 32 bytes; anything shorter is not parsed but compared as plain bytes.
  if (got.size() < 32 || want.size() < 32) return FirstDifference(got, want);
  const testsupport::ParsedDbf g = testsupport::ParseDbf(got), w = testsupport::ParseDbf(want);
  const std::vector<std::string> missing = Lacking(g.records, w.records),
                                 extra = Lacking(w.records, g.records);
  if (missing.empty() && extra.empty()) {
    // With the same records in the same order, the difference lies outside them, in the header or
    // after the last record, and only the byte position can tell it.
    return std::string(g.records == w.records ? "" : "the same records in another order; ") +
           FirstDifference(got, want);
  }
  std::string what = std::to_string(g.records.size()) + " records, " +
                     std::to_string(w.records.size()) + " without a fault";
  // A record that differs only in its mark byte is one with another mark.
  std::map<std::string, int> extra_comparable;
  for (const auto& r : extra) ++extra_comparable[Comparable(r)];
  int remarked = 0;
  std::string first_remarked, first_missing, first_extra;
  int lost = 0;
  for (const auto& r : missing) {
    // A missing record whose comparable form is among the extras is the same record with another
    // mark. Taking one off the extras pairs them one to one, so it is counted once as remarked,
    // not as one missing and one more.
    auto it = extra_comparable.find(Comparable(r));
    if (it != extra_comparable.end() && it->second > 0) {
      --it->second;
      if (remarked++ == 0) first_remarked = SerialOf(r);
    } else if (lost++ == 0) {
      first_missing = SerialOf(r);
    }
  }
  int more = 0;
  // What is left had no partner. The map is ordered by content, so the first one named here need
  // not be the first in the file.
  for (const auto& [r, n] : extra_comparable) {
    if (n > 0 && more == 0) first_extra = SerialOf(r);
    more += n;
  }
  if (lost) what += "; " + std::to_string(lost) + " missing (first " + first_missing + ")";
  if (more) what += "; " + std::to_string(more) + " more (first " + first_extra + ")";
  if (remarked) {
    what +=
        "; " + std::to_string(remarked) + " with another mark byte (first " + first_remarked + ")";
  }
  return what;
}

std::string ZipDifference(const std::string& got_path, const std::string& want_path) {
  std::vector<std::string> problems;
  const auto g = ZipContents(got_path, &problems);
  const auto w = ZipContents(want_path, &problems);
  std::string what;
  auto add = [&what](const std::string& s) { what += (what.empty() ? "" : "; ") + s; };
  // Problems with either zip go into the text, so a zip that has one is not taken as equal even
  // when all members match.
  for (const auto& p : problems) add(p);
  for (const auto& [name, bytes] : w) {
    auto it = g.find(name);
    if (it == g.end()) {
      add("member " + name + " missing");
    } else if (it->second != bytes) {
      // Dated copies hold tables under names such as 030405SL.log, so the first byte decides as
      // well: 0x03 and 0x83 open dBASE III files without and with a memo.
      const bool table = Lower(name).find(".dbf") != std::string::npos ||
                         (bytes.size() >= 32 && (bytes[0] == '\x03' || bytes[0] == '\x83'));
      add("member " + name + " differs: " +
          (table ? TableDifference(it->second, bytes) : TextDifference(it->second, bytes)));
    }
  }
  for (const auto& [name, bytes] : g) {
    if (w.count(name) == 0) add("member " + name + " is not in it without a fault");
  }
  return what;
}

}  // namespace

std::map<std::string, int> SerialsIn(const std::string& text) {
  std::map<std::string, int> out;
  // The search resumes just after the last '#', not after the match, so in "##9-1" the second one
  // is still found.
  for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
    std::size_t end = at + 1;
    // Moves `end` past a run of digits and tells whether there was one. It takes the whole run, so
    // "#12-10" is never counted as "#12-1".
    auto digits = [&] {
      const std::size_t from = end;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      return end > from;
    };
    if (!digits() || end >= text.size() || text[end] != '-') continue;
    ++end;
    if (!digits()) continue;
    ++out[text.substr(at, end - at)];
  }
  return out;
}

std::map<std::string, int> ShownInReports(const BbsPaths& bbs) {
  std::map<std::string, int> out;
  for (const auto& name : Files(bbs.Log())) {
    const std::string lower = Lower(name);
    if (lower.rfind("tempsys.", 0) == 0) continue;  // the working copy and its journal
    // Counts add up across files: a serial once in each of two reports gives 2, which is how a
    // doubled report shows.
    for (const auto& [serial, n] : SerialsIn(Read(bbs.Log() + "/" + name))) out[serial] += n;
  }
  return out;
}

std::vector<std::string> CompareTrees(const BbsPaths& got, const BbsPaths& want,
                                      const std::function<std::string(const std::string&)>& label,
                                      bool with_archive) {
  std::vector<std::string> out;
  const std::pair<std::string, std::string> dirs[] = {
      {"SL/", "c/SL"}, {"LOG/", "c/SL/LOG"}, {"ARCHIVES/", "c/SL/ARCHIVES"}};
  for (const auto& [shown, rel] : dirs) {
    if (!with_archive && shown == "ARCHIVES/") continue;
    const std::string gdir = got.root + "/" + rel, wdir = want.root + "/" + rel;
    const std::set<std::string> gnames = Files(gdir), wnames = Files(wdir);
    for (const auto& name : wnames) {
      const std::string note = label(shown + name);
      const std::string what = shown + name + (note.empty() ? "" : " (" + note + ")");
      if (gnames.count(name) == 0) {
        out.push_back(what + " missing");
        continue;
      }
      const std::string g = Read(gdir + "/" + name), w = Read(wdir + "/" + name);
      // The fault-free file decides the kind. This comes before the byte comparison because zips
      // with equal members may differ in their own bytes.
      if (IsZip(name, w)) {
        const std::string diff = ZipDifference(gdir + "/" + name, wdir + "/" + name);
        if (!diff.empty()) out.push_back(what + " differs: " + diff);
      } else if (g != w) {
        out.push_back(
            what + " differs: " + (shown == "LOG/" ? TextDifference(g, w) : TableDifference(g, w)));
      }
    }
    for (const auto& name : gnames) {
      if (wnames.count(name) == 0) {
        out.push_back(shown + name + " stands, which the run without a fault does not leave (" +
                      std::to_string(fs::file_size(gdir + "/" + name)) + " bytes)");
      }
    }
  }

  // Every record shown by the reports as often as without a fault.
  const std::map<std::string, int> g = ShownInReports(got), w = ShownInReports(want);
  // The union of both sides, so that a serial found in only one tree is compared with 0 in the
  // other.
  std::set<std::string> serials;
  for (const auto& [s, n] : g) serials.insert(s);
  for (const auto& [s, n] : w) serials.insert(s);
  int fewer = 0, more = 0;
  std::string first_fewer, first_more;
  for (const auto& s : serials) {
    const int gn = g.count(s) ? g.at(s) : 0, wn = w.count(s) ? w.at(s) : 0;
    const std::string note = s + " " + std::to_string(gn) + "x, " + std::to_string(wn) + "x";
    // Counts records, not appearances: one shown 0 times instead of 3 adds 1 to `fewer`.
    if (gn < wn && fewer++ == 0) first_fewer = note;
    if (gn > wn && more++ == 0) first_more = note;
  }
  if (fewer) {
    out.push_back("the reports show " + std::to_string(fewer) +
                  " records fewer times than without a fault (first " + first_fewer + ")");
  }
  if (more) {
    out.push_back("the reports show " + std::to_string(more) +
                  " records more often than without a fault (first " + first_more + ")");
  }
  return out;
}

}  // namespace faults
