/*
 * Finds where the records of a working copy already stand, by comparing raw bytes.
 * FindStandingRecords searches the archive table, its zip, the dated files and the system log in
 * that order, stopping at the first place that holds every record; a part found at the archive
 * table's end is reported only when no place has them all. WriteRecordsFrom builds a table of the
 * copy's records from a given index on, and ZipMemberBytes unpacks a zip held in memory. What
 * cannot be read as a table counts as holding nothing.
 */
#include "processor/standing_records.h"

#include <zip.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "processor/night.h"
#include "table/activity_layout.h"

namespace kestrel {
namespace {

// A table's whole records, after its header.
struct Records {
  int64_t header_length = 0;
  int64_t record_length = 0;
  std::string header;
  std::string bytes;  // whole records only
  int64_t Count() const {
    return record_length > 0 ? static_cast<int64_t>(bytes.size()) / record_length : 0;
  }
  std::string_view At(int64_t i) const {
    return std::string_view(bytes).substr(static_cast<std::size_t>(i * record_length),
                                          static_cast<std::size_t>(record_length));
  }
};

std::optional<Records> FromBytes(std::string bytes) {
  if (bytes.size() < table::kHeaderFieldsBytes) return std::nullopt;
  Records r;
  const table::HeaderFields fields = table::HeaderFieldsOf(bytes.data());
  r.header_length = fields.header_length;
  r.record_length = fields.record_length;
  // A header that reaches past the end is refused here, which keeps the substr calls below in
  // range.
  if (r.record_length <= 0 || r.header_length < 12 ||
      r.header_length > static_cast<int64_t>(bytes.size())) {
    return std::nullopt;
  }
  // A tail shorter than a record is dropped: 260 bytes with a 97-byte header and 50-byte records
  // leave 163, so 3 records are kept and 13 bytes are not.
  const int64_t whole =
      table::WholeRecords(r.header_length, r.record_length, static_cast<int64_t>(bytes.size()));
  r.header = bytes.substr(0, static_cast<std::size_t>(r.header_length));
  r.bytes = bytes.substr(static_cast<std::size_t>(r.header_length),
                         static_cast<std::size_t>(whole * r.record_length));
  return r;
}

// Tables are read whole: this runs only after a damaged journal, and a
// table too large to hold is taken as one that holds nothing of the copy.
constexpr std::size_t kReadLimit = std::size_t{1} << 31;

std::optional<Records> ReadTable(const std::string& name) {
  std::string bytes;
  if (platform::ReadWholeFile(name, &bytes, kReadLimit) != platform::kOk) return std::nullopt;
  return FromBytes(std::move(bytes));
}

// Every member of a zip that reads as a table.
std::vector<Records> ReadZipTables(const std::string& dos_name) {
  std::vector<Records> tables;
  // Read through the file services like every other file of the night; a
  // zip is no larger than the tables it holds.
  std::string bytes_of_zip;
  if (platform::ReadWholeFile(dos_name, &bytes_of_zip, kReadLimit) != platform::kOk) return tables;
  for (std::string& bytes : ZipMemberBytes(bytes_of_zip, kReadLimit)) {
    if (std::optional<Records> r = FromBytes(std::move(bytes))) tables.push_back(std::move(*r));
  }
  return tables;
}

// Only the two lengths are compared, so headers that differ in date or record count still match.
bool SameLayout(const Records& a, const Records& b) {
  return a.header_length == b.header_length && a.record_length == b.record_length;
}

// The table begins with every record of the copy.
bool StartsWith(const Records& table, const Records& copy) {
  return SameLayout(table, copy) && table.bytes.size() >= copy.bytes.size() &&
         std::string_view(table.bytes).substr(0, copy.bytes.size()) == copy.bytes;
}

// How many of the copy's first records the table ends with: all of them,
// or the first ones of an append that was cut short; 0 when none.
int64_t EndsWithPrefixOf(const Records& table, const Records& copy) {
  if (!SameLayout(table, copy) || table.Count() == 0 || copy.Count() == 0) return 0;
  const std::string_view last = table.At(table.Count() - 1);
  // Longest first, so repeated records do not give a count too low. With copy A B C D and table X
  // A B, k = 3 fails as C is not B, then k = 2 finds B and compares A B, giving 2.
  for (int64_t k = std::min(copy.Count(), table.Count()); k >= 1; --k) {
    if (copy.At(k - 1) != last) continue;
    const auto bytes = static_cast<std::size_t>(k * copy.record_length);
    if (std::string_view(table.bytes).substr(table.bytes.size() - bytes) ==
        std::string_view(copy.bytes).substr(0, bytes)) {
      return k;
    }
  }
  return 0;
}

// Twelve characters are eight, a dot and three, so the fixed positions below exist. The six date
// characters are not examined.
bool IsDatedName(const std::string& name, bool zip) {
  // MMDDYYSL.log, .001 to .999; MMDDYYSL.zip, .z01 to .z99.
  if (name.size() != 12 || name[8] != '.') return false;
  if (!platform::SameNameIgnoringCase(name.substr(6, 2), "SL")) return false;
  const std::string ext = name.substr(9);
  if (zip) return platform::SameNameIgnoringCase(ext, "zip") || ext[0] == 'z' || ext[0] == 'Z';
  return platform::SameNameIgnoringCase(ext, "log") ||
         std::all_of(ext.begin(), ext.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

StandingRecords FindStandingRecords(NightRun& run, const std::string& working_copy) {
  StandingRecords found;
  std::optional<Records> copy = ReadTable(working_copy);
  if (!copy) return found;
  found.of = copy->Count();
  auto whole = [&found](const std::string& where) {
    found.where = where;
    found.records = found.of;
    return found;
  };
  // Needed before the comparison with in_archive: 0 found of 0 would otherwise name the archive as
  // the place.
  if (found.of == 0) return found;

  const std::string syslog = run.config.SyslogPath.Value();
  if (std::optional<Records> r = ReadTable(HoldingNameFor(syslog))) {
    found.holding_is_copy = SameLayout(*r, *copy) && r->bytes == copy->bytes;
  }
  const std::string archive = run.ArchiveBase + ".dbf";
  int64_t in_archive = 0;
  if (std::optional<Records> r = ReadTable(archive)) in_archive = EndsWithPrefixOf(*r, *copy);
  if (in_archive == found.of) return whole(archive);
  for (const Records& member : ReadZipTables(run.ArchiveBase + ".zip")) {
    if (EndsWithPrefixOf(member, *copy) == found.of) return whole(run.ArchiveBase + ".zip");
  }
  std::vector<platform::DirEntry> entries;
  // An empty ArchiveDir means the root, to agree with the names built below as ArchiveDir, a
  // backslash and the entry.
  if (platform::FindEntries(run.ArchiveDir.empty() ? "\\" : run.ArchiveDir, &entries) ==
      platform::kOk) {
    for (const platform::DirEntry& e : entries) {
      const std::string name = run.ArchiveDir + "\\" + e.name;
      if (IsDatedName(e.name, false)) {
        std::optional<Records> r = ReadTable(name);
        if (r && r->bytes == copy->bytes && SameLayout(*r, *copy)) return whole(name);
      } else if (IsDatedName(e.name, true)) {
        for (const Records& member : ReadZipTables(name)) {
          if (member.bytes == copy->bytes && SameLayout(member, *copy)) return whole(name);
        }
      }
    }
  }
  // These tables may have more records after the copy's, so a match at the start is enough.
  for (const std::string& table : {syslog, HoldingNameFor(syslog)}) {
    std::optional<Records> r = ReadTable(table);
    if (r && StartsWith(*r, *copy)) {
      found.holding_is_copy = false;  // it is where they stand
      return whole(table);
    }
  }
  if (in_archive > 0) {
    found.where = archive;
    found.records = in_archive;
  }
  return found;
}

int WriteRecordsFrom(const std::string& working_copy, int64_t first, const std::string& target) {
  std::optional<Records> copy = ReadTable(working_copy);
  if (!copy) return platform::kDiskReadError;
  // An index past the end becomes Count(), giving a table with no records: its header, a count of
  // 0 and the end mark.
  first = std::clamp<int64_t>(first, 0, copy->Count());
  std::string bytes = copy->header;
  const auto count = static_cast<uint32_t>(copy->Count() - first);
  // The header is the copy's own except for this count: 5 records from index 2 on make 3.
  table::StoreRecordCount(bytes.data(), count);
  bytes +=
      std::string_view(copy->bytes).substr(static_cast<std::size_t>(first * copy->record_length));
  bytes += static_cast<char>(table::kEndOfFileMark);
  return platform::WriteWholeFile(target, bytes);
}

std::vector<std::string> ZipMemberBytes(const std::string& zip_bytes, std::size_t limit) {
  std::vector<std::string> members;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer; it reads from zip_bytes in place, so that must stay
  // unchanged until zip_close.
  zip_source_t* source = zip_source_buffer_create(zip_bytes.data(), zip_bytes.size(), 0, &error);
  zip_t* zip = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (zip == nullptr) {
    // libzip takes over the source only when the open succeeds, so after a failure it is still
    // ours to free.
    if (source != nullptr) zip_source_free(source);
    return members;
  }
  const zip_int64_t n = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    // The size has meaning only when its valid bit is set. The limit bounds the buffer made for
    // one member, not the sum of them all.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0 || st.size > limit) {
      continue;
    }
    zip_file_t* member = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (member == nullptr) continue;
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t got = zip_fread(member, bytes.data(), bytes.size());
    zip_fclose(member);
    // A failed read returns -1 and a short one fewer bytes, so either drops the member.
    if (got == static_cast<zip_int64_t>(bytes.size())) members.push_back(std::move(bytes));
  }
  zip_close(zip);
  return members;
}

}  // namespace kestrel
