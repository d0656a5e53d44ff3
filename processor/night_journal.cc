#include "processor/night_journal.h"

#include <charconv>
#include <map>
#include <string_view>
#include <type_traits>
#include <variant>

namespace kestrel {
namespace {

// An entry's first line. It does not begin with "KESTREL", so the purge never
// takes the journal for a report. A file that begins with the first line of
// the build before holds one journal and no checksum.
constexpr std::string_view kFirstLine = "KSTJ 2";
constexpr std::string_view kSingleFirstLine = "KSTJ 1";
constexpr std::string_view kSumKey = "sum";
constexpr std::string_view kLastLine = "end";

// FNV-1a, 64 bits: enough to tell an entry a fault tore from a whole one.
uint64_t Checksum(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The checksum's line value: its 8 bytes, most significant first, in hex.
std::string SumText(uint64_t sum) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, sum >>= 8)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(sum & 0xff);
  return Hex(bytes);
}

std::optional<std::string> Unhex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

template <typename T>
bool ParseNumber(const std::string& text, T* value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && p == end;
}

// Each key of an entry and the member it holds, listed once for both the
// writing and the reading. The fields of the reports group came later: an
// entry has all of them or none.
using Member = std::variant<std::string NightJournal::*, uint16_t NightJournal::*,
                            int64_t NightJournal::*, bool NightJournal::*>;
struct Key {
  const char* name;
  Member member;
  bool reports_group = false;
};
const Key kKeys[] = {
    {"date", &NightJournal::run_date},
    {"fate", &NightJournal::fate},
    {"archiver", &NightJournal::archiver},
    {"temp", &NightJournal::temp_path},
    {"syslog", &NightJournal::syslog_path},
    {"holding", &NightJournal::holding_path},
    {"archives", &NightJournal::archive_path},
    {"base", &NightJournal::archive_base},
    {"table", &NightJournal::table_existed},
    {"zip", &NightJournal::zip_existed},
    {"size", &NightJournal::table_size},
    {"head", &NightJournal::table_head},
    {"tailat", &NightJournal::tail_offset},
    {"tail", &NightJournal::table_tail},
    {"copy", &NightJournal::separate_copy},
    {"zipname", &NightJournal::separate_zip},
    {"logformat", &NightJournal::log_format, true},
    {"summary", &NightJournal::summary, true},
    {"userlist", &NightJournal::user_list, true},
    {"text", &NightJournal::text_path, true},
    {"summaryfile", &NightJournal::summary_file, true},
    {"reportsdone", &NightJournal::reports_done, true},
};
constexpr const char* kReportsKey = "reports";  // the report names, each ended by a NUL

std::string ValueOf(const NightJournal& j, const Member& member) {
  return std::visit(
      [&j](auto m) -> std::string {
        using T = std::remove_reference_t<decltype(j.*m)>;
        if constexpr (std::is_same_v<T, const std::string>) {
          return j.*m;
        } else if constexpr (std::is_same_v<T, const bool>) {
          return j.*m ? "1" : "0";
        } else {
          return std::to_string(j.*m);
        }
      },
      member);
}

bool SetValue(NightJournal& j, const Member& member, const std::string& text) {
  return std::visit(
      [&j, &text](auto m) -> bool {
        using T = std::remove_reference_t<decltype(j.*m)>;
        if constexpr (std::is_same_v<T, std::string>) {
          j.*m = text;
          return true;
        } else if constexpr (std::is_same_v<T, bool>) {
          j.*m = text == "1";
          return true;
        } else {
          return ParseNumber(text, &(j.*m));
        }
      },
      member);
}

}  // namespace

std::string NightJournal::Encode() const {
  std::string out(kFirstLine);
  out += "\r\n";
  auto put = [&out](std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += Hex(value);
    out += "\r\n";
  };
  put("phase", std::to_string(static_cast<int>(phase)));
  for (const Key& key : kKeys) {
    if (!key.reports_group || reports_known) put(key.name, ValueOf(*this, key.member));
  }
  if (reports_known) {
    std::string names;
    for (const std::string& name : reports) {
      names += name;
      names += '\0';  // no name holds one
    }
    put(kReportsKey, names);
  }
  out += kSumKey;
  out += '=';
  out += SumText(Checksum(out));
  out += "\r\n";
  out += kLastLine;
  out += "\r\n";
  return out;
}

namespace {

// The entry that begins at `*at` in `text`, with `*at` moved past it; or
// nothing when no whole entry begins there. `first_line` is the one its
// version begins with; an entry of the build before has no checksum.
std::optional<NightJournal> DecodeEntry(std::string_view text, std::size_t* at,
                                        std::string_view first_line) {
  const bool summed = first_line == kFirstLine;
  const std::size_t start = *at;
  std::map<std::string, std::string, std::less<>> values;
  std::size_t pos = start;
  bool first = true, ended = false, sum_seen = false;
  while (pos < text.size() && !ended) {
    std::size_t eol = text.find("\r\n", pos);
    if (eol == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(pos, eol - pos);
    const std::size_t line_start = pos;
    pos = eol + 2;
    if (first) {
      if (line != first_line) return std::nullopt;
      first = false;
      continue;
    }
    if (line == kLastLine) {
      ended = true;
      continue;
    }
    if (sum_seen) return std::nullopt;  // only the last line follows the sum
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (summed && line.substr(0, eq) == kSumKey) {
      if (line.substr(eq + 1) !=
          SumText(Checksum(text.substr(start, line_start - start + eq + 1)))) {
        return std::nullopt;
      }
      sum_seen = true;
      continue;
    }
    std::optional<std::string> value = Unhex(line.substr(eq + 1));
    if (!value) return std::nullopt;
    values[std::string(line.substr(0, eq))] = *value;
  }
  if (!ended || sum_seen != summed) return std::nullopt;
  *at = pos;

  auto get = [&values](const char* key, std::string* out) {
    auto it = values.find(key);
    if (it == values.end()) return false;
    *out = it->second;
    return true;
  };
  NightJournal j;
  std::string phase, names;
  if (!get("phase", &phase)) return std::nullopt;
  int phase_number = 0;
  if (!ParseNumber(phase, &phase_number) || phase_number < 1 || phase_number > 4) {
    return std::nullopt;
  }
  j.phase = static_cast<NightPhase>(phase_number);
  j.reports_known = get(kReportsKey, &names);
  for (const Key& key : kKeys) {
    if (key.reports_group && !j.reports_known) continue;
    std::string text;
    if (!get(key.name, &text) || !SetValue(j, key.member, text)) return std::nullopt;
  }
  for (std::size_t from = 0; from < names.size();) {
    const std::size_t end = names.find('\0', from);
    if (end == std::string::npos) return std::nullopt;
    j.reports.push_back(names.substr(from, end - from));
    from = end + 1;
  }
  if (j.table_existed &&
      (j.table_head.size() != 12 || j.tail_offset < 12 ||
       j.tail_offset + static_cast<int64_t>(j.table_tail.size()) != j.table_size)) {
    return std::nullopt;
  }
  return j;
}

}  // namespace

std::optional<NightJournal> NightJournal::Decode(const std::string& text) {
  std::size_t at = 0;
  if (text.compare(0, kSingleFirstLine.size() + 2, std::string(kSingleFirstLine) + "\r\n") == 0) {
    return DecodeEntry(text, &at, kSingleFirstLine);
  }
  // Entries follow one another from the start; the first that is not whole
  // (zeros, or one torn) ends them.
  std::optional<NightJournal> last;
  while (at < text.size()) {
    std::optional<NightJournal> entry = DecodeEntry(text, &at, kFirstLine);
    if (!entry) break;
    last = std::move(entry);
  }
  return last;
}

std::string JournalPathFor(const std::string& temp_path) {
  std::size_t cut = temp_path.find_last_of("\\/");
  if (cut == std::string::npos) return kJournalName;
  return temp_path.substr(0, cut + 1) + kJournalName;
}

}  // namespace kestrel
