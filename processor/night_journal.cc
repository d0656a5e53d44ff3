#include "processor/night_journal.h"

#include <charconv>
#include <map>
#include <string_view>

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
  for (int i = 7; i >= 0; --i, sum >>= 8) bytes[static_cast<std::size_t>(i)] = static_cast<char>(sum & 0xff);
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
  put("date", run_date);
  put("fate", std::to_string(fate));
  put("archiver", std::to_string(archiver));
  put("temp", temp_path);
  put("syslog", syslog_path);
  put("holding", holding_path);
  put("archives", archive_path);
  put("base", archive_base);
  put("table", table_existed ? "1" : "0");
  put("zip", zip_existed ? "1" : "0");
  put("size", std::to_string(table_size));
  put("head", table_head);
  put("tailat", std::to_string(tail_offset));
  put("tail", table_tail);
  put("copy", separate_copy);
  put("zipname", separate_zip);
  if (reports_known) {
    put("logformat", std::to_string(log_format));
    put("summary", std::to_string(summary));
    put("userlist", std::to_string(user_list));
    put("text", text_path);
    put("summaryfile", summary_file);
    std::string names;
    for (const std::string& name : reports) {
      names += name;
      names += '\0';  // no name holds one
    }
    put("reports", names);
    put("reportsdone", reports_done ? "1" : "0");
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
      if (line.substr(eq + 1) != SumText(Checksum(text.substr(start, line_start - start + eq + 1)))) {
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
  std::string phase, fate, archiver, table, zip, size, tail_at;
  if (!get("phase", &phase) || !get("date", &j.run_date) || !get("fate", &fate) ||
      !get("archiver", &archiver) || !get("temp", &j.temp_path) ||
      !get("syslog", &j.syslog_path) || !get("holding", &j.holding_path) ||
      !get("archives", &j.archive_path) || !get("base", &j.archive_base) ||
      !get("table", &table) || !get("zip", &zip) || !get("size", &size) ||
      !get("head", &j.table_head) || !get("tailat", &tail_at) || !get("tail", &j.table_tail) ||
      !get("copy", &j.separate_copy) || !get("zipname", &j.separate_zip)) {
    return std::nullopt;
  }
  int phase_number = 0;
  if (!ParseNumber(phase, &phase_number) || phase_number < 1 || phase_number > 4) {
    return std::nullopt;
  }
  j.phase = static_cast<NightPhase>(phase_number);
  if (!ParseNumber(fate, &j.fate) || !ParseNumber(archiver, &j.archiver) ||
      !ParseNumber(size, &j.table_size) || !ParseNumber(tail_at, &j.tail_offset)) {
    return std::nullopt;
  }
  std::string log_format, summary, user_list, names, done;
  if (get("logformat", &log_format)) {
    if (!ParseNumber(log_format, &j.log_format) || !get("summary", &summary) ||
        !ParseNumber(summary, &j.summary) || !get("userlist", &user_list) ||
        !ParseNumber(user_list, &j.user_list) || !get("text", &j.text_path) ||
        !get("summaryfile", &j.summary_file) || !get("reports", &names) ||
        !get("reportsdone", &done)) {
      return std::nullopt;
    }
    j.reports_known = true;
    j.reports_done = done == "1";
    for (std::size_t from = 0; from < names.size();) {
      const std::size_t end = names.find('\0', from);
      if (end == std::string::npos) return std::nullopt;
      j.reports.push_back(names.substr(from, end - from));
      from = end + 1;
    }
  }
  j.table_existed = table == "1";
  j.zip_existed = zip == "1";
  if (j.table_existed && (j.table_head.size() != 12 || j.tail_offset < 12 ||
                          j.tail_offset + static_cast<int64_t>(j.table_tail.size()) !=
                              j.table_size)) {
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
