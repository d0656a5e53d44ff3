/*
 * Checks how a dBase III header is read, judged, compared and patched, mostly on tables built in
 * memory by the test support writers and then damaged a byte or a word at a time. The same bytes
 * go through the parser in memory, through a temporary file and through DbfTable, and the answers
 * have to agree word for word. The refusal texts are compared as exact strings, so a change in
 * wording breaks these tests. Cases with several faults at once also fix which reason is named
 * first.
 */
#include "table/activity_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"
#include "table/escaped_bytes.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace table {
namespace {

using testsupport::Activity;
using testsupport::BuildActivityTable;
using testsupport::BuildDbf;
using testsupport::DbfField;

// 385: 32 bytes of file header, 11 descriptors of 32 (352) and the end mark. The mark itself is
// therefore at offset 384, and the first record starts at 385 when nothing pads the header.
constexpr std::size_t kActivityHeader = 32 + 32 * 11 + 1;

// Overwrites two bytes in place, least significant first, as the header stores its lengths: 5000
// is 0x1388 and becomes 88 13. The string must already reach past `at + 1`, since nothing is
// appended.
void PutWord(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The activity layout with one field changed.
std::string WithField(int number, DbfField field, const std::vector<Activity>& rows = {}) {
  // `number` counts from 1, as the refusal texts do, hence the step down to a vector index. The
  // table is built anew from the changed field list rather than patched, so the header is written
  // for the new field.
  std::vector<DbfField> fields = testsupport::ActivityFields();
  fields[static_cast<std::size_t>(number - 1)] = std::move(field);
  std::vector<testsupport::DbfRecord> records;
  for (const Activity& a : rows) records.push_back(testsupport::ActivityToRecord(a));
  return BuildDbf(fields, records);
}

// Takes the table by value and returns the changed copy, so many cases can start from one base
// table without affecting each other. Just the one word changes, which lets a header contradict
// its own descriptors.
std::string WithWord(std::string bytes, std::size_t at, unsigned v) {
  PutWord(bytes, at, v);
  return bytes;
}

// An activity table whose header has one byte of padding after the end mark.
std::string Padded(const std::vector<Activity>& rows) {
  std::string bytes = BuildActivityTable(rows);
  // The NUL goes in at offset 385, right after the end mark, and pushes the records back by one.
  // The header length has to follow, to 386, or it would still point at the padding byte instead
  // of the first record.
  bytes.insert(kActivityHeader, 1, '\0');
  PutWord(bytes, 8, kActivityHeader + 1);
  return bytes;
}

TEST(ActivityLayout, OneReasonPerTable) {
  const std::vector<Activity> two(2);
  // Foreign tables whose third field holds 1 to 99, as the node number would.
  const std::string foreign_numbers =
      BuildDbf({{"ID", 'N', 6}, {"NAME", 'C', 20}, {"CLASS", 'N', 4}},
               {{{"     1", "alpha", "   3"}}, {{"     2", "beta", "  99"}}});
  // With eleven fields the count is right, so the widths must decide. Field 1 may have any width,
  // which makes field 2 (10 wide instead of 25) the first to be named.
  const std::string foreign_wide = BuildDbf(std::vector<DbfField>(11, DbfField{"F", 'C', 10}), {});
  std::vector<DbfField> lead_and_spare = testsupport::ActivityFields();
  lead_and_spare[0].length = 1;  // fields 1, 6, 7 and 8 may have any width and type
  lead_and_spare[5] = {"SPARE", 'M', 10};
  lead_and_spare[6] = {"X", 'L', 1};
  // A field of width 0 takes no room in the record, so the field after it starts at the same
  // offset. The layout still passes, because field 8's width is not judged.
  lead_and_spare[7].length = 0;
  std::string cut = BuildActivityTable({});
  // 200 bytes hold the file header, five whole descriptors (up to 192) and 8 bytes of a sixth. The
  // lengths in the header stay valid, so the missing end mark is what gets reported.
  cut.resize(200);
  std::string no_mark = BuildActivityTable(two);
  // Without the 0x0D at offset 384, reading does not stop at the eleventh field but takes the
  // record bytes behind it for further descriptors.
  no_mark[kActivityHeader - 1] = ' ';
  std::string escaped_name = WithField(3, {std::string("N\x1bOD\x7f"), 'C', 3});

  // Some rows are near misses: the single field of 127 bytes gives records of 128 bytes, just like
  // the activity table's, so the field count alone must turn it away. Others check the order of
  // the tests, such as a record length of 5000, which is refused before the fields are compared.
  const struct {
    const char* what;
    std::string bytes;
    std::string reason;  // empty: the activity table
  } cases[] = {
      {"the activity table", BuildActivityTable(two), ""},
      {"no records", BuildActivityTable({}), ""},
      {"a numeric node", WithField(3, {"NODE", 'N', 4}, two), ""},
      {"a character date", WithField(4, {"DATE", 'C', 8}, two), ""},
      {"padding after the end mark", Padded(two), ""},
      {"other widths and types where any will do", BuildDbf(lead_and_spare, {}), ""},
      {"no bytes", "", "it is empty"},
      {"shorter than a header", std::string(10, '\x03'),
       "it is 10 bytes long, shorter than the 32 bytes of a dBase III header"},
      {"record length 0", WithWord(BuildActivityTable(two), 10, 0),
       "its record length 0 is outside 1 to 4096"},
      {"record length 5000", WithWord(BuildActivityTable(two), 10, 5000),
       "its record length 5000 is outside 1 to 4096"},
      {"header length 20", WithWord(BuildActivityTable(two), 8, 20),
       "its header length 20 is below 32"},
      {"129 descriptors", BuildDbf(std::vector<DbfField>(129, DbfField{"F", 'C', 1}), {}),
       "it has more than 128 field descriptors"},
      {"cut inside the descriptors", cut, "its field descriptors have no end mark 0x0D"},
      {"no end mark", no_mark, "its field descriptors have no end mark 0x0D"},
      {"no fields", BuildDbf({}, {}), "it has no fields; the activity table has 11"},
      {"one field", BuildDbf({{"A", 'C', 127}}, {}), "it has 1 field; the activity table has 11"},
      {"a foreign table with 1 to 99 in its third field", foreign_numbers,
       "it has 3 fields; the activity table has 11"},
      {"eleven fields of other widths", foreign_wide,
       "field 2 F is 10 characters wide; the activity table's is 25"},
      {"a narrow node", WithField(3, {"NODE", 'C', 3}, two),
       "field 3 NODE is 3 characters wide; the activity table's is 4"},
      {"a one-character node", WithField(3, {"NODE", 'C', 1}),
       "field 3 NODE is 1 character wide; the activity table's is 4"},
      {"a short event text", WithField(11, {"TEXT", 'C', 50}),
       "field 11 TEXT is 50 characters wide; the activity table's is 60"},
      {"a numeric event code", WithField(10, {"CODE", 'N', 1}),
       "field 10 CODE has type N; the activity table's has type C"},
      {"a date for a node", WithField(3, {"NODE", 'D', 4}),
       "field 3 NODE has type D; the activity table's has type C or N"},
      {"a numeric date", WithField(4, {"DATE", 'N', 8}),
       "field 4 DATE has type N; the activity table's has type C or D"},
      {"a type byte NUL", WithField(9, {"MARK", '\0', 4}),
       "field 9 MARK has type \\x00; the activity table's has type C"},
      {"a field without a name", WithField(5, {"", 'C', 6}),
       "field 5 is 6 characters wide; the activity table's is 5"},
      {"control bytes in a name", escaped_name,
       "field 3 N\\x1bOD\\x7f is 3 characters wide; the activity table's is 4"},
      {"records shorter than the fields", WithWord(BuildActivityTable(two), 10, 120),
       "its record length 120 is not the 128 bytes of its deletion mark and fields"},
      {"records longer than the fields", WithWord(BuildActivityTable(two), 10, 129),
       "its record length 129 is not the 128 bytes of its deletion mark and fields"},
      {"records inside the descriptors", WithWord(BuildActivityTable(two), 8, 200),
       "its header length 200 ends inside its field descriptors, which take 385 bytes"},
  };
  testsupport::TempDir dir;
  const std::string path = dir / "t.dbf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ActivityLayoutProblem(ParseTableHeader(c.bytes)), c.reason);
    testsupport::WriteFile(path, c.bytes);
    TableHeader from_file;
    // Expects 0 even for the empty and the 10-byte table: a short file is no read error, and its
    // shortness shows in the header's reason instead.
    ASSERT_EQ(ReadTableHeader(path, &from_file), 0);
    EXPECT_EQ(ActivityLayoutProblem(from_file), c.reason);
    // What passes is a table the table reader opens with the same fields.
    if (c.reason.empty()) {
      // Passing the layout check must also mean the table can be opened, or a caller could accept
      // a table here and then fail on it.
      DbfTable table;
      table.TableName = path;
      table.OpenTable();
      ASSERT_TRUE(table.IsOpen()) << table.RefusalReason();
      ASSERT_EQ(table.FieldCount, static_cast<int>(from_file.fields.size()));
      for (int i = 1; i <= table.FieldCount; ++i) {
        // FieldLength counts its fields from 1, the parsed vector from 0.
        EXPECT_EQ(table.FieldLength[i], from_file.fields[static_cast<std::size_t>(i - 1)].length);
      }
      table.CloseTable();
    }
  }
}

TEST(ActivityLayout, ReadsTheHeaderItself) {
  std::vector<Activity> rows(3);
  // The header claims 7 records while the table holds 3, which shows that the count is taken as
  // stored and not worked out from the size.
  std::string bytes = BuildActivityTable(rows, {.record_count = 7});
  // 0x83 has its top bit set and is negative where char is signed, so the version has to come back
  // as an unsigned byte to compare equal to 0x83.
  bytes[0] = '\x83';
  TableHeader h = ParseTableHeader(bytes);
  EXPECT_EQ(h.version, 0x83);
  EXPECT_EQ(h.last_update[0], 105);
  EXPECT_EQ(h.last_update[1], 3);
  EXPECT_EQ(h.last_update[2], 9);
  EXPECT_EQ(h.record_count, 7u);
  EXPECT_EQ(h.header_length, static_cast<int16_t>(kActivityHeader));
  EXPECT_EQ(h.record_length, 128);
  EXPECT_TRUE(h.terminated);
  EXPECT_EQ(h.descriptors_end, static_cast<int64_t>(kActivityHeader));
  ASSERT_EQ(h.fields.size(), 11u);
  EXPECT_EQ(h.fields[3].name, "DATE");
  EXPECT_EQ(h.fields[3].type, 'D');
  EXPECT_EQ(h.fields[3].length, 8);
  EXPECT_EQ(h.fields[6].name, "MINUTES");
  // Record bytes are never looked at: a header followed by a huge file
  // reads only its own bytes.
  EXPECT_EQ(ParseTableHeader(bytes + std::string(1 << 20, 'x')).bytes_read,
            static_cast<int64_t>(kHeaderReadLimit));

  // From an open file, the position stays where it was.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "t.dbf", bytes);
  platform::DosFile file;
  ASSERT_EQ(file.Open(dir / "t.dbf", platform::OpenMode::kReadOnly), 0);
  // Offset 400 lies inside the first record, away from both 0 and the header's end at 385, so a
  // read that left the position at either place would be noticed.
  ASSERT_EQ(file.Seek(400), 0);
  TableHeader again;
  ASSERT_EQ(ReadTableHeader(file, &again), 0);
  EXPECT_EQ(file.Position(), 400);
  EXPECT_EQ(again.fields.size(), 11u);
  // The whole file is shorter than kHeaderReadLimit (4129 bytes), so bytes_read is the file's size
  // and goes beyond the header into the records.
  EXPECT_EQ(again.bytes_read, static_cast<int64_t>(bytes.size()));

  TableHeader missing;
  EXPECT_NE(ReadTableHeader(dir / "none.dbf", &missing), 0);
}

TEST(ActivityLayout, HeadersThatAgreeForAnAppend) {
  const std::vector<Activity> rows(2);
  const std::string records = BuildActivityTable(rows);
  std::vector<DbfField> fields = testsupport::ActivityFields();
  // Copies the field list for each call, so a change made for one case does not carry over into
  // the next.
  auto changed = [&](int number, DbfField field) {
    std::vector<DbfField> f = fields;
    f[static_cast<std::size_t>(number - 1)] = std::move(field);
    return BuildDbf(f, {});
  };
  std::vector<DbfField> fewer = fields;
  // Dropping the last field also shortens the header and the records, yet the expected reason is
  // the field count: differences in the fields are named before those in the lengths.
  fewer.pop_back();
  // Another count, another date of last update, other reserved bytes.
  std::string other_count = BuildActivityTable(std::vector<Activity>(9), {.record_count = 9});
  other_count[1] = 99;
  other_count[3] = 28;
  other_count[14] = '\x01';       // a reserved byte of the file header
  // The first descriptor starts at offset 32. Its bytes 12 and 20 have no place in
  // FieldDescriptor, so the parsed headers cannot differ by them.
  other_count[32 + 12] = '\x55';  // a descriptor's data address
  other_count[32 + 20] = '\x01';  // a descriptor's work area
  std::string no_mark = BuildActivityTable(rows);
  no_mark[kActivityHeader - 1] = ' ';
  std::string version = BuildActivityTable({});
  version[0] = '\x83';

  // The archive is the table described in the answer and the records are the measure, so swapping
  // the two arguments changes the words. In the last row 130 is more than the fields need, so
  // parsing does not refuse it and the comparison gets to name it.
  const struct {
    const char* what;
    std::string archive;
    std::string mismatch;  // empty: they agree
  } cases[] = {
      {"the same layout", BuildActivityTable({}), ""},
      {"another count, date and reserved bytes", other_count, ""},
      {"no end mark", no_mark, "its field descriptors have no end mark 0x0D"},
      {"another version", version, "its version byte is 0x83; the records' is 0x03"},
      {"a field fewer", BuildDbf(fewer, {}), "it has 10 fields; the records have 11"},
      {"a field renamed", changed(6, {"SPEED", 'C', 5}),
       "its field 6 is named SPEED; the records' is BAUD"},
      {"another type", changed(4, {"DATE", 'C', 8}),
       "its field 4 DATE has type C; the records' has type D"},
      {"narrower", changed(11, {"TEXT", 'C', 50}),
       "its field 11 TEXT is 50 characters wide; the records' is 60"},
      {"other decimals", changed(7, {"MINUTES", 'N', 4, 2}),
       "its field 7 MINUTES has 2 decimals; the records' has 0"},
      {"padding after the end mark", Padded({}), "its header length is 386; the records' is 385"},
      {"another record length", WithWord(BuildActivityTable({}), 10, 130),
       "its record length is 130; the records' is 128"},
  };
  const TableHeader night = ParseTableHeader(records);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AppendHeaderMismatch(ParseTableHeader(c.archive), night), c.mismatch);
  }
  // Here the records' side lacks the end mark, and the words must say so instead of blaming the
  // archive.
  EXPECT_EQ(AppendHeaderMismatch(night, ParseTableHeader(no_mark)),
            "the records' field descriptors have no end mark 0x0D");
}

// The table reader's refusal, named once for ParseTableHeader, DbfTable
// and ScanTableHeader alike; the scan reads no byte past what decides it.
TEST(TableHeaderScan, RefusesAsTheTableReaderAndReadsNoFurther) {
  const std::vector<DbfField> two = {{"NAME", 'C', 10}, {"NUM", 'N', 3}};
  const std::string base = BuildDbf(two, {{{"a", "1"}}});  // header 97, records 14
  // Both descriptors are whole (32 + 2 * 32 = 96); just the end mark at offset 96 is gone.
  std::string cut_mark = base.substr(0, 96);
  // `read_to` follows from the order of the reads. For the base table: 32 for the file header, 33
  // for the first look for the end mark, 64 for the rest of descriptor 1, 65, 96, then 97 for the
  // mark. With record length 13, field 1 ends at 11 and field 2 at 14, so the scan stops at 96
  // without looking for a mark. 0xFFFF is read as signed and gives -1.
  const struct {
    const char* what;
    std::string bytes;
    std::string refusal;
    std::size_t read_to;  // the end of the last byte the scan asks for
  } cases[] = {
      {"a table", base, "", 97},
      {"no bytes", "", "record length 0 is outside 1 to 4096", 32},
      {"record length 4097", WithWord(base, 10, 4097), "record length 4097 is outside 1 to 4096",
       32},
      {"a negative record length", WithWord(base, 10, 0xFFFF),
       "record length -1 is outside 1 to 4096", 32},
      {"header length 31", WithWord(base, 8, 31), "header length 31 is below 32", 32},
      {"the second field past the record", WithWord(base, 10, 13),
       "field 2 reaches past the record length 13", 96},
      {"the first field past the record", WithWord(base, 10, 10),
       "field 1 reaches past the record length 10", 64},
      {"no end mark", cut_mark, "the field descriptors end before their 0x0D byte", 97},
      {"a descriptor cut short", base.substr(0, 40),
       "the field descriptors end before their 0x0D byte", 64},
      {"a header cut short", base.substr(0, 20), "the field descriptors end before their 0x0D byte",
       33},
      {"129 descriptors", BuildDbf(std::vector<DbfField>(129, DbfField{"F", 'C', 1}), {}),
       "more than 128 field descriptors", kHeaderReadLimit},
      {"128 descriptors", BuildDbf(std::vector<DbfField>(128, DbfField{"F", 'C', 1}), {}), "",
       kHeaderReadLimit},
  };
  testsupport::TempDir dir;
  const std::string path = dir / "t.dbf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseTableHeader(c.bytes).refusal, c.refusal);

    std::size_t read_to = 0;
    const TableBytes from_bytes = [&](int64_t offset, uint8_t* out, std::size_t n) {
      const auto at = static_cast<std::size_t>(offset);
      // Counts what is asked for, not what is given, so a request past the table's end shows too:
      // the table cut to 20 bytes is still asked for the byte at 32, which makes 33.
      read_to = std::max(read_to, at + n);
      // The comparison has to come before the subtraction: both are unsigned, and `size - at`
      // would wrap to a huge number for an offset past the end.
      const std::size_t got = at < c.bytes.size() ? std::min(n, c.bytes.size() - at) : 0;
      std::copy_n(c.bytes.data() + at, got, out);
      return got;
    };
    // Zeroed anew for each case, because a table too short to fill it leaves the rest as it was.
    // The empty table gets its record length of 0 from here.
    std::array<uint8_t, kFileHeaderBytes> head{};
    const TableHeader scanned = ScanTableHeader(from_bytes, head);
    EXPECT_EQ(scanned.refusal, c.refusal);
    EXPECT_EQ(read_to, c.read_to);

    testsupport::WriteFile(path, c.bytes);
    DbfTable table;
    table.TableName = path;
    table.OpenTable();
    EXPECT_EQ(table.IsOpen(), c.refusal.empty());
    EXPECT_EQ(table.RefusalReason(), c.refusal);
    // Holds for refused tables as well: both readers must have kept the same number of fields when
    // they stopped.
    EXPECT_EQ(table.FieldCount, static_cast<int>(scanned.fields.size()));
    if (table.IsOpen()) {
      // Opening leaves the table's position just past the end mark, wherever the header length
      // says the records start.
      EXPECT_EQ(table.Position(), scanned.descriptors_end);
    }
    table.CloseTable();
  }

  // A table shorter than its header takes the lengths from what `head`
  // held before, as a DbfTable opened again keeps its header buffer.
  std::array<uint8_t, kFileHeaderBytes> head{};
  // Low byte of the record length. The ten bytes given below cover offsets 0 to 9, so the header
  // length (97) comes from the table and the record length (13) from here. Had this stayed 0, the
  // record length would be refused before the missing end mark was met.
  head[10] = 13;
  const std::string ten = base.substr(0, 10);
  const TableHeader short_one = ScanTableHeader(
      [&](int64_t offset, uint8_t* out, std::size_t n) {
        const auto at = static_cast<std::size_t>(offset);
        const std::size_t got = at < ten.size() ? std::min(n, ten.size() - at) : 0;
        std::copy_n(ten.data() + at, got, out);
        return got;
      },
      head);
  EXPECT_EQ(short_one.record_length, 13);
  EXPECT_EQ(short_one.header_length, 97);
  EXPECT_EQ(short_one.bytes_read, 10);
  EXPECT_EQ(short_one.refusal, "the field descriptors end before their 0x0D byte");
}

TEST(TableHeaderScan, FieldOffsetsFromTheDeletionMark) {
  const TableHeader h = ParseTableHeader(BuildActivityTable({}));
  ASSERT_EQ(h.fields.size(), 11u);
  // Offset 0 is the deletion mark, so the first field starts at 1. After the last field the sum
  // must equal the record length, 128, with no gap left over.
  int expected = 1;
  for (const FieldDescriptor& f : h.fields) {
    EXPECT_EQ(f.offset, expected) << f.name;
    expected += f.length;
  }
  EXPECT_EQ(expected, h.record_length);
  // The code (1) and the text (60) follow the mark field, so it ends where 61 bytes remain, at
  // offset 67 of 128. Its last byte, at 66, is therefore the one 62 bytes before the record's end.
  EXPECT_EQ(h.fields[kMarkField - 1].offset + 4, h.record_length - kMarkDistance + 1);
}

// The count and lengths as the night reads and patches them in place.
TEST(HeaderFields, ReadAndWriteTheCountAndLengths) {
  std::string bytes = BuildActivityTable(std::vector<Activity>(3), {.record_count = 7});
  // As a signed 16-bit number this would be -32767, so the test fails if the field is read with
  // the table reader's type.
  PutWord(bytes, kRecordLengthAt, 0x8001);  // unsigned here, where the table reader is signed
  const HeaderFields fields = HeaderFieldsOf(bytes.data());
  EXPECT_EQ(fields.record_count, 7u);
  EXPECT_EQ(fields.header_length, kActivityHeader);
  EXPECT_EQ(fields.record_length, 0x8001);

  std::string patched = bytes;
  // Four different bytes, none of them zero, so any mistake in their order shows in the
  // comparison.
  StoreRecordCount(patched.data(), 0x01020304);
  EXPECT_EQ(patched.substr(4, 4), "\x04\x03\x02\x01");
  // Leaves out offsets 4 to 7 on both sides: nothing but the count may have changed.
  EXPECT_EQ(patched.substr(0, 4) + patched.substr(8), bytes.substr(0, 4) + bytes.substr(8));
  const std::array<uint8_t, kRecordCountBytes> count = RecordCountBytes(0x01020304);
  EXPECT_EQ(std::string(count.begin(), count.end()), "\x04\x03\x02\x01");

  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "t.dbf", bytes);
  platform::DosFile file;
  ASSERT_EQ(file.Open(dir / "t.dbf", platform::OpenMode::kReadWrite), 0);
  ASSERT_EQ(file.Seek(100), 0);
  ASSERT_EQ(WriteRecordCount(file, 0x01020304), 0);
  EXPECT_EQ(file.Position(), 100);
  // WriteRecordCount does not flush, so the file is closed before its bytes are read back by name.
  ASSERT_EQ(file.Close(), 0);
  // Compares the whole file, so a write at the wrong offset or of the wrong length is caught too.
  EXPECT_EQ(testsupport::ReadFile(dir / "t.dbf"), patched);

  // header 100, records of 10: where records end and the next one goes.
  const struct {
    int64_t size;
    uint8_t last;
    int64_t end;
    int64_t whole;
  } ends[] = {
      {130, 'x', 130, 3}, {131, kEndOfFileMark, 130, 3},
      {135, 'x', 135, 3}, {136, kEndOfFileMark, 135, 3},
      {100, 'x', 100, 0}, {101, kEndOfFileMark, 100, 0},
      {50, 'x', 50, 0},   {0, kEndOfFileMark, 0, 0},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.size);
    EXPECT_EQ(RecordsEnd(e.size, e.last), e.end);
    EXPECT_EQ(WholeRecords(100, 10, e.end), e.whole);
  }
  // A record length of 0 gives no records instead of a division by zero.
  EXPECT_EQ(WholeRecords(100, 0, 500), 0);
  EXPECT_EQ(AppendPosition(100, 10, 3), 130);
  EXPECT_EQ(AppendPosition(100, 10, 0), 100);
}

TEST(EscapedBytes, OnlyPrintableAsciiStandsAsItIs) {
  // The literal with the NUL is split in two because "\01" would be read as a single octal escape,
  // and its length is given because the string would otherwise end at the NUL. The edges of the
  // printable range are covered: space and '~' stand, 0x7f is escaped. A backslash also stands as
  // it is, so the shown text cannot always be turned back into the bytes.
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"   7", "   7"},
      {std::string("  \0"
                   "1",
                   4),
       "  \\x001"},
      {"\x1b[2J", "\\x1b[2J"},
      {"\r\n\t", "\\x0d\\x0a\\x09"},
      {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
      {"C:\\SL ~\"", "C:\\SL ~\""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedBytes(c.bytes), c.shown) << c.shown;
}

}  // namespace
}  // namespace table
