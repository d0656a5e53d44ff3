/*
 * Reads the header of a dBase III table and says in words why it does not fit. One walk, Scan,
 * turns the bytes into a TableHeader; it serves a caller's reader, where it stops at the first
 * refusal, and bytes in memory or from a file, where it reads on so that a full description comes
 * out. The two checks then compare a TableHeader with the activity table's layout or with a second
 * header, and return an empty string when nothing is wrong. The rest reads and writes the record
 * count at its fixed place.
 */
#include "table/activity_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/little_endian.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"
#include "table/escaped_bytes.h"

namespace table {
namespace {

constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr std::size_t kHeaderBytes = kFileHeaderBytes;
constexpr std::size_t kDescriptorBytes = kFieldDescriptorBytes;
// Fields are numbered from 1, so the number of the last one, the event text, is also their count.
constexpr std::size_t kActivityFieldCount = kEventText;

// A word of 0x8000 or more comes out negative, 0xFFFF as -1, so the lower bounds on the lengths
// refuse it without a check of their own.
int16_t SignedWord(const uint8_t* p) { return static_cast<int16_t>(platform::LoadLe16(p)); }

/// What the activity table asks of one field: its width (0: any) and the
/// types it may have ("": any).
struct FieldRule {
  int width;
  std::string_view types;
};

// Indexed by field number. The fields the report builders read as text
// hold characters; a node number of right-justified digits may also be a
// numeric field, and the YYYYMMDD date a dBase date field.
constexpr std::array<FieldRule, kActivityFieldCount + 1> kRules = {{
    {0, ""},
    {0, ""},    // 1: the lead field, written as it stands
    {25, "C"},  // 2: the caller's name
    {4, "CN"},  // 3: the node number
    {8, "CD"},  // 4: the date
    {5, "C"},   // 5: the time
    {0, ""},    // 6
    {0, ""},    // 7
    {0, ""},    // 8
    {4, "C"},   // 9: the mark field
    {1, "C"},   // 10: the event code
    {60, "C"},  // 11: the event text
}};

std::string Count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// "field 3 NODE", the name as the header holds it, escaped.
std::string FieldLabel(std::size_t number, const FieldDescriptor& field) {
  std::string label = "field " + std::to_string(number);
  if (!field.name.empty()) label += " " + EscapedBytes(field.name);
  return label;
}

// "CN" becomes "type C or N".
std::string TypeText(std::string_view types) {
  std::string text = "type ";
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += " or ";
    text += types[i];
  }
  return text;
}

/// Why the header cannot be read as a table at all; empty when it can.
std::string UnreadableHeader(const TableHeader& h) {
  // Comes first because header bytes that were not there read as zeros, and the checks below would
  // then blame a record length of 0 instead of the short file.
  if (h.bytes_read < static_cast<int64_t>(kHeaderBytes)) {
    if (h.bytes_read == 0) return "it is empty";
    return "it is " + Count(h.bytes_read, "byte", "bytes") +
           " long, shorter than the 32 bytes of a dBase III header";
  }
  if (h.record_length < 1 || h.record_length > DbfTable::kBufferSize) {
    return "its record length " + std::to_string(h.record_length) + " is outside 1 to " +
           std::to_string(DbfTable::kBufferSize);
  }
  if (h.header_length < static_cast<int>(kHeaderBytes)) {
    return "its header length " + std::to_string(h.header_length) + " is below 32";
  }
  if (h.too_many_fields) {
    return "it has more than " + std::to_string(DbfTable::kMaxFields) + " field descriptors";
  }
  // Has to follow the check for too many fields: that walk also ends without reaching an end mark,
  // and would be reported with the wrong reason.
  if (!h.terminated) return "its field descriptors have no end mark 0x0D";
  return {};
}

/// The walk of ScanTableHeader; `stop` false reads on past a refusal, to
/// the end mark, the 129th descriptor or the end of the bytes.
TableHeader Scan(const TableBytes& read, std::array<uint8_t, kFileHeaderBytes>& head, bool stop) {
  TableHeader h;
  h.bytes_read = static_cast<int64_t>(read(0, head.data(), head.size()));
  h.version = head[0];
  std::memcpy(h.last_update, head.data() + 1, 3);
  h.record_count = platform::LoadLe32(head.data() + kRecordCountAt);
  h.header_length = SignedWord(head.data() + kHeaderLengthAt);
  h.record_length = SignedWord(head.data() + kRecordLengthAt);
  // Notes the first refusal; true when the walk ends there.
  auto refuse = [&h, stop](std::string why) {
    // Keeps the first reason only. When the walk goes on, later refusals often just follow from
    // the first, as when a bad record length makes the fields seem to reach past it.
    if (h.refusal.empty()) h.refusal = std::move(why);
    return stop;
  };
  if (h.record_length < 1 || h.record_length > DbfTable::kBufferSize) {
    if (refuse("record length " + std::to_string(h.record_length) + " is outside 1 to " +
               std::to_string(DbfTable::kBufferSize)))
      return h;
  } else if (h.header_length < static_cast<int>(kHeaderBytes)) {
    if (refuse("header length " + std::to_string(h.header_length) + " is below 32")) return h;
  }

  // `at` is the offset of the next byte to read, and `record_bytes` is both the length of the
  // record so far and the offset of the next field.
  auto at = static_cast<int64_t>(kHeaderBytes);
  int record_bytes = 1;  // the deletion mark
  for (;;) {
    uint8_t first = 0;
    if (read(at, &first, 1) != 1) {
      refuse("the field descriptors end before their 0x0D byte");
      break;
    }
    ++h.bytes_read;
    ++at;
    if (first == kDescriptorEnd) {
      h.terminated = true;
      // Points just past the end mark: with 11 descriptors of 32 bytes, 32 + 352 + 1 = 385.
      h.descriptors_end = at;
      break;
    }
    // Tested only after the end mark, so a table with exactly kMaxFields fields is still accepted.
    if (h.fields.size() == static_cast<std::size_t>(DbfTable::kMaxFields)) {
      h.too_many_fields = true;
      refuse("more than " + std::to_string(DbfTable::kMaxFields) + " field descriptors");
      break;
    }
    // A descriptor cut short reads as zeros where it ends.
    uint8_t d[kDescriptorBytes] = {first};
    // The first byte has been read already to look for the end mark, so only the rest is fetched.
    // If the bytes run out here, the next round's read gets nothing and ends the walk.
    const std::size_t got = read(at, d + 1, kDescriptorBytes - 1);
    h.bytes_read += static_cast<int64_t>(got);
    at += static_cast<int64_t>(got);
    FieldDescriptor f;
    const char* name = reinterpret_cast<const char*>(d);
    // The name ends at its first NUL or after ten characters, and need not have a NUL.
    f.name.assign(name, strnlen(name, 10));
    f.type = static_cast<char>(d[11]);
    f.length = d[16];
    f.decimals = d[17];
    // The first field starts at 1, behind the deletion mark. A length is one byte, so even 128
    // fields of 255 bytes stay within 16 bits.
    f.offset = static_cast<uint16_t>(record_bytes);
    record_bytes += f.length;
    h.fields.push_back(std::move(f));
    // The sum may equal the record length but not exceed it. With a record length of 100 and
    // fields of 60 and 40 characters, 1 + 60 + 40 is 101, and field 2 is refused. The field is in
    // the list by then.
    if (record_bytes > h.record_length &&
        refuse("field " + std::to_string(h.fields.size()) + " reaches past the record length " +
               std::to_string(h.record_length)))
      break;
  }
  return h;
}

}  // namespace

TableHeader ScanTableHeader(const TableBytes& read, std::array<uint8_t, kFileHeaderBytes>& head) {
  return Scan(read, head, true);
}

TableHeader ParseTableHeader(std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), kHeaderReadLimit);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const TableBytes from_bytes = [p, n](int64_t offset, uint8_t* out, std::size_t want) {
    const auto at = static_cast<std::size_t>(offset);
    // An offset at or past the end gives 0 bytes; without the test, n - at would wrap round to a
    // huge count.
    const std::size_t got = at < n ? std::min(want, n - at) : 0;
    if (got > 0) std::memcpy(out, p + at, got);
    return got;
  };
  // A header cut short reads as zeros where it ends.
  std::array<uint8_t, kFileHeaderBytes> head{};
  TableHeader h = Scan(from_bytes, head, false);
  // The walk stops at the end mark, so its own count may be lower. This one tells how many bytes
  // there were, up to kHeaderReadLimit.
  h.bytes_read = static_cast<int64_t>(n);
  return h;
}

int ReadTableHeader(platform::DosFile& file, TableHeader* header) {
  std::string bytes(kHeaderReadLimit, '\0');
  std::size_t got = 0;
  const int err = file.ReadAt(0, bytes.data(), bytes.size(), &got);
  if (err != platform::kOk) return err;
  // A file shorter than the limit is not an error here; the checks on the TableHeader report it.
  // After a read error *header is left untouched.
  bytes.resize(got);
  *header = ParseTableHeader(bytes);
  return platform::kOk;
}

int ReadTableHeader(std::string_view dos_name, TableHeader* header) {
  platform::DosFile file;
  int err = file.Open(dos_name, platform::OpenMode::kReadOnly);
  if (err != platform::kOk) return err;
  err = ReadTableHeader(file, header);
  // Closes the file after a failed read too. The read's error takes precedence, and a failed close
  // is reported although *header has been filled.
  const int close_err = file.Close();
  return err != platform::kOk ? err : close_err;
}

std::string ActivityLayoutProblem(const TableHeader& h) {
  if (std::string why = UnreadableHeader(h); !why.empty()) return why;
  // Must pass before the loop below, which reads the fields by number up to kActivityFieldCount.
  if (h.fields.size() != kActivityFieldCount) {
    return "it has " +
           (h.fields.empty() ? std::string("no fields")
                             : Count(static_cast<long>(h.fields.size()), "field", "fields")) +
           "; the activity table has " + std::to_string(kActivityFieldCount);
  }
  int record_bytes = 1;  // the deletion mark
  for (std::size_t i = 1; i <= kActivityFieldCount; ++i) {
    const FieldDescriptor& f = h.fields[i - 1];
    const FieldRule& rule = kRules[i];
    record_bytes += f.length;
    if (rule.width != 0 && f.length != rule.width) {
      return FieldLabel(i, f) + " is " + Count(f.length, "character", "characters") +
             " wide; the activity table's is " + std::to_string(rule.width);
    }
    // The rule's types are a set of letters: "CN" accepts C or N.
    if (!rule.types.empty() && rule.types.find(f.type) == std::string_view::npos) {
      return FieldLabel(i, f) + " has type " + EscapedBytes(std::string_view(&f.type, 1)) +
             "; the activity table's has " + TypeText(rule.types);
    }
  }
  // Compares for equality, where the walk only refused a sum that was too large, so bytes that
  // belong to no field are reported here.
  if (h.record_length != record_bytes) {
    return "its record length " + std::to_string(h.record_length) + " is not the " +
           std::to_string(record_bytes) + " bytes of its deletion mark and fields";
  }
  // A longer header is accepted, since bytes between the end mark and the first record do no harm.
  // With 11 fields the descriptors end at 385, so 384 is refused.
  if (h.header_length < h.descriptors_end) {
    // The records would begin inside the descriptors, and a mark written
    // into the first of them would change the header.
    return "its header length " + std::to_string(h.header_length) +
           " ends inside its field descriptors, which take " + std::to_string(h.descriptors_end) +
           " bytes";
  }
  return {};
}

// Compares what decides how record bytes are read. The record count and the update date are left
// out, as they may differ between two tables of the same layout. Both end marks are required
// first, because without one the field list may be incomplete.
std::string AppendHeaderMismatch(const TableHeader& archive, const TableHeader& records) {
  if (!archive.terminated) return "its field descriptors have no end mark 0x0D";
  if (!records.terminated) return "the records' field descriptors have no end mark 0x0D";
  auto hex = [](unsigned v) {
    // Writes two digits, so version 3 reads 0x03.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[(v >> 4) & 0xF] + kDigits[v & 0xF];
  };
  if (archive.version != records.version) {
    return "its version byte is " + hex(archive.version) + "; the records' is " +
           hex(records.version);
  }
  if (archive.fields.size() != records.fields.size()) {
    return "it has " + Count(static_cast<long>(archive.fields.size()), "field", "fields") +
           "; the records have " + std::to_string(records.fields.size());
  }
  // The counts are equal by now, so one index serves both lists.
  for (std::size_t i = 0; i < archive.fields.size(); ++i) {
    const FieldDescriptor& a = archive.fields[i];
    const FieldDescriptor& r = records.fields[i];
    const std::string label = "its " + FieldLabel(i + 1, a);
    if (a.name != r.name) {
      return "its field " + std::to_string(i + 1) + " is named " + EscapedBytes(a.name) +
             "; the records' is " + EscapedBytes(r.name);
    }
    if (a.type != r.type) {
      return label + " has type " + EscapedBytes(std::string_view(&a.type, 1)) +
             "; the records' has type " + EscapedBytes(std::string_view(&r.type, 1));
    }
    if (a.length != r.length) {
      return label + " is " + Count(a.length, "character", "characters") +
             " wide; the records' is " + std::to_string(r.length);
    }
    if (a.decimals != r.decimals) {
      return label + " has " + Count(a.decimals, "decimal", "decimals") + "; the records' has " +
             std::to_string(r.decimals);
    }
  }
  if (archive.header_length != records.header_length) {
    return "its header length is " + std::to_string(archive.header_length) + "; the records' is " +
           std::to_string(records.header_length);
  }
  if (archive.record_length != records.record_length) {
    return "its record length is " + std::to_string(archive.record_length) + "; the records' is " +
           std::to_string(records.record_length);
  }
  return {};
}

// Takes the lengths without the sign that SignedWord gives them and checks nothing. The caller
// must supply the header's bytes up to and including the record length.
HeaderFields HeaderFieldsOf(const void* first_bytes) {
  const auto* p = static_cast<const uint8_t*>(first_bytes);
  HeaderFields f;
  f.record_count = platform::LoadLe32(p + kRecordCountAt);
  f.header_length = platform::LoadLe16(p + kHeaderLengthAt);
  f.record_length = platform::LoadLe16(p + kRecordLengthAt);
  return f;
}

// The lowest byte comes first: 258 gives 02 01 00 00.
std::array<uint8_t, kRecordCountBytes> RecordCountBytes(uint32_t count) {
  std::array<uint8_t, kRecordCountBytes> bytes{};
  platform::StoreLe32(bytes.data(), count);
  return bytes;
}

void StoreRecordCount(void* header, uint32_t count) {
  platform::StoreLe32(static_cast<uint8_t*>(header) + kRecordCountAt, count);
}

// Writes only the bytes of the count, in place, and leaves the rest of the header as it is on
// disk.
int WriteRecordCount(platform::DosFile& file, uint32_t count) {
  const std::array<uint8_t, kRecordCountBytes> bytes = RecordCountBytes(count);
  return file.WriteAt(static_cast<int64_t>(kRecordCountAt), bytes.data(), bytes.size());
}

}  // namespace table
