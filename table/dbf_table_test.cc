/*
 * Exercises DbfTable against real files that BuildDbf lays out in memory and TableFile puts on
 * disk. The tests follow the usual path of a caller: set TableName, call OpenTable, check IsOpen,
 * then loop over ReadRecord until TableAtEnd. Others damage chosen header bytes to see that the
 * table is refused, cut the file short, or call the reader before it is open. Since the position
 * is shared by ReadRecord, Seek and TableAtEnd, several tests check it after each move.
 */
#include "table/dbf_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/program_stop.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace table {
namespace {

using testsupport::BuildDbf;
using testsupport::DbfField;
using testsupport::DbfRecord;

// Stores the low byte first, as dBase headers do: 0x8001 becomes 01 80. The string must already
// reach at + 1, because nothing is appended.
void PutWord(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A table file in a fresh directory, opened on demand.
class TableFile {
 public:
  explicit TableFile(const std::string& bytes) : path_(dir_ / "t.dbf") {
    testsupport::WriteFile(path_, bytes);
  }
  const std::string& path() const { return path_; }
  std::string Bytes() const { return testsupport::ReadFile(path_); }

 private:
  // Must stay declared before path_, whose initializer uses it.
  testsupport::TempDir dir_;
  std::string path_;
};

// Every value of every record, read by the callers' loop.
std::vector<std::vector<std::string>> ReadAll(DbfTable& t) {
  std::vector<std::vector<std::string>> rows;
  // The end test looks at the position, not at n, so the table has to stand at its first record
  // when this starts.
  for (int32_t n = 1; !t.TableAtEnd(); ++n) {
    t.ReadRecord(n);
    std::vector<std::string> row;
    // Each value is copied into a string because FieldValue returns a view of the record buffer,
    // which the next ReadRecord overwrites.
    for (int i = 1; i <= t.FieldCount; ++i) row.emplace_back(t.FieldValue(i));
    rows.push_back(row);
  }
  return rows;
}

const std::vector<DbfField> kTwoFields = {{"NAME", 'C', 10}, {"NUM", 'N', 3}};

TEST(DbfTableTest, ReadsHeaderFieldsAndRecords) {
  TableFile f(BuildDbf(kTwoFields, {{{"alice", "  1"}}, {{"bob", " 22"}}}));
  DbfTable t;
  t.TableName = f.path();
  t.OpenTable();
  ASSERT_TRUE(t.IsOpen()) << t.RefusalReason();
  EXPECT_EQ(t.HeaderLength, 32 + 64 + 1);
  // One byte of deletion mark, then 10 and 3 bytes of fields.
  EXPECT_EQ(t.RecordLength, 14);
  ASSERT_EQ(t.FieldCount, 2);
  EXPECT_EQ(t.FieldName[1], "NAME");
  EXPECT_EQ(t.FieldType[2], 'N');
  EXPECT_EQ(t.FieldLength[1], 10);
  // Offsets count from 1 at the deletion mark, so the first field starts at 2 and the second at 2
  // + 10.
  EXPECT_EQ(t.FieldOffset[1], 2);
  EXPECT_EQ(t.FieldOffset[2], 12);
  EXPECT_EQ(t.Position(), t.HeaderLength);  // just past the 0x0D byte
  auto rows = ReadAll(t);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "alice     ");  // full width, trailing blanks kept
  EXPECT_EQ(rows[1][1], " 22");
  t.CloseTable();
  EXPECT_FALSE(t.IsOpen());
}

struct ScanCase {
  const char* what;
  std::string bytes;
  std::vector<std::vector<std::string>> rows;
};

std::string WithoutEof(const std::vector<DbfField>& fields, const std::vector<DbfRecord>& rows) {
  return BuildDbf(fields, rows, {.eof_byte = false});
}

TEST(DbfTableTest, EdgeCases) {
  const std::vector<DbfField> nul_fields = {{"ONE", 'C', 1}, {"THREE", 'C', 3}};
  std::string nuls = WithoutEof(nul_fields, {{{"x", "abc"}}});
  // Without the end byte the file stops at the last field: the final three bytes are THREE and the
  // one before them is ONE.
  nuls[nuls.size() - 4] = '\0';
  nuls.replace(nuls.size() - 3, 3, std::string(3, '\0'));
  std::string long_name = WithoutEof({{"ABCDEFGHIJ", 'C', 2}}, {{{"ok"}}});
  // The first descriptor starts at 32 and its name takes bytes 0 to 9. A reader that ran on to
  // byte 10 would return "ABCDEFGHIJK".
  long_name[32 + 10] = 'K';  // byte 10 is not part of the name
  std::string deleted = WithoutEof(kTwoFields, {{{"gone", "  3"}, true}});
  const ScanCase cases[] = {
      {"no records", WithoutEof(kTwoFields, {}), {}},
      {"no records, 0x1A", BuildDbf(kTwoFields, {}), {}},
      {"0x1A after the last record", BuildDbf(kTwoFields, {{{"a", "1"}}}), {{"a         ", "1  "}}},
      {"partial last record",
       WithoutEof(kTwoFields, {{{"a", "1"}}}) + "partial",
       {{"a         ", "1  "}}},
      {"one-byte NUL is a blank, three NULs stay", nuls, {{" ", std::string(3, '\0')}}},
      {"deleted record is returned", deleted, {{"gone      ", "  3"}}},
      {"full-width value",
       WithoutEof({{"USER", 'C', 25}}, {{{"ABCDEFGHIJ"}}}),
       {{"ABCDEFGHIJ               "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableFile f(c.bytes);
    DbfTable t;
    t.TableName = f.path();
    t.OpenTable();
    ASSERT_TRUE(t.IsOpen()) << t.RefusalReason();
    EXPECT_EQ(ReadAll(t), c.rows);
    t.CloseTable();
  }
  TableFile f(long_name);
  DbfTable t;
  t.TableName = f.path();
  t.OpenTable();
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(t.FieldName[1], "ABCDEFGHIJ");
}

TEST(DbfTableTest, RandomAccessAndPositions) {
  std::vector<DbfRecord> rows;
  for (int i = 1; i <= 6; ++i) rows.push_back({{"rec" + std::to_string(i), std::to_string(i)}});
  TableFile f(BuildDbf(kTwoFields, rows));
  DbfTable t;
  t.TableName = f.path();
  t.OpenTable();
  ASSERT_TRUE(t.IsOpen());
  t.ReadRecord(5);
  EXPECT_EQ(t.FieldValue(1), "rec5      ");
  EXPECT_EQ(t.Position(), t.HeaderLength + 5 * t.RecordLength);
  // Going back needs no Seek, since ReadRecord works out its offset from n alone.
  t.ReadRecord(2);
  EXPECT_EQ(t.FieldValue(1), "rec2      ");
  EXPECT_EQ(t.Position(), t.HeaderLength + 2 * t.RecordLength);
  EXPECT_EQ(t.FieldValue(0), "");
  EXPECT_EQ(t.FieldValue(3), "");
  // Rewinding to the first record starts another pass.
  t.ReadRecord(6);
  EXPECT_TRUE(t.TableAtEnd());  // the 0x1A byte is less than a record
  // Without this the position would still be at the end and ReadAll would return no rows.
  t.Seek(t.HeaderLength);
  EXPECT_EQ(ReadAll(t).size(), 6u);
}

TEST(DbfTableTest, PeekSeesOnlyWholeRecordsTheBlockHolds) {
  std::vector<DbfRecord> rows;
  for (int i = 1; i <= 40; ++i) rows.push_back({{"rec" + std::to_string(i), std::to_string(i)}});
  TableFile f(BuildDbf(kTwoFields, rows));
  // The file is 97 + 40 * 14 + 1 = 658 bytes, so one load brings in all of it.
  DbfTable t(platform::ShareMode::kDenyNone, 4096);  // a block of 4096 bytes holds all 40
  t.TableName = f.path();
  t.OpenTable();
  ASSERT_TRUE(t.IsOpen());
  t.ReadRecord(1);
  const int64_t position = t.Position();
  for (int32_t n : {1, 2, 40}) {
    const uint8_t* p = t.PeekRecord(n);
    ASSERT_NE(p, nullptr) << n;
    std::string name = "rec" + std::to_string(n);
    // The + 1 steps over the deletion mark, as PeekRecord points at the start of the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p) + 1, 10),
              name + std::string(10 - name.size(), ' '));
  }
  // Marks written into the block show; past the last record, nothing.
  t.WriteByteAt(t.HeaderLength + t.RecordLength, 'x');
  EXPECT_EQ(t.PeekRecord(2)[0], 'x');
  // Record 41 would start at 657, where just the end byte is left, so a whole record does not fit.
  EXPECT_EQ(t.PeekRecord(41), nullptr);
  EXPECT_EQ(t.PeekRecord(0), nullptr);
  EXPECT_EQ(t.Position(), position);
}

TEST(DbfTableTest, ShortReadKeepsTheBufferTail) {
  std::string bytes = WithoutEof(kTwoFields, {{{"longername", "123"}}});
  bytes += " short";  // 6 of 14 bytes of a second record
  TableFile f(bytes);
  DbfTable t;
  t.TableName = f.path();
  t.OpenTable();
  t.ReadRecord(1);
  t.ReadRecord(2);
  // The six bytes read replace the deletion mark and "longe"; "rname" is left over from record 1.
  EXPECT_EQ(t.FieldValue(1), "shortrname");
  // The position moves by the bytes read, 6, and not by a full record.
  EXPECT_EQ(t.Position(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(t.LastReadLength(), 6);
  EXPECT_TRUE(t.TableAtEnd());
}

TEST(DbfTableTest, LengthsAreSignedWords) {
  std::string bytes = BuildDbf(kTwoFields, {{{"a", "1"}}});
  PutWord(bytes, 10, 0x8001);  // -32767
  TableFile f(bytes);
  DbfTable t;
  t.TableName = f.path();
  t.OpenTable();
  EXPECT_FALSE(t.IsOpen());
  // The lengths are filled in before the table is refused, so they can still be read. 0x8001 is
  // 32769 - 65536 = -32767.
  EXPECT_EQ(t.RecordLength, -32767);
}

struct RefusalCase {
  const char* what;
  std::string bytes;
  // Matched as a substring of RefusalReason, so the rest of the wording may change freely.
  const char* reason_part;
};

std::vector<RefusalCase> RefusalCases() {
  // A valid table; most cases below spoil one word of a copy or cut it short, so that a single
  // rule is broken at a time.
  std::string base = BuildDbf(kTwoFields, {{{"a", "1"}}});
  std::vector<RefusalCase> cases;
  auto with_word = [&](std::size_t at, unsigned v) {
    std::string b = base;
    PutWord(b, at, v);
    return b;
  };
  cases.push_back({"record length 0", with_word(10, 0), "record length 0"});
  cases.push_back({"record length 4097", with_word(10, 4097), "record length 4097"});
  cases.push_back({"negative record length", with_word(10, 0xFFFF), "record length -1"});
  cases.push_back({"header length 31", with_word(8, 31), "header length 31"});
  cases.push_back({"negative header length", with_word(8, 0x8000), "header length -32768"});
  // The fields need 1 + 10 + 3 = 14 bytes, so with 13 the first still fits and the second does
  // not.
  cases.push_back({"fields past the record", with_word(10, 13), "field 2 reaches past"});
  cases.push_back({"no 0x0D", base.substr(0, 32 + 64), "0x0D"});
  // Ends 8 bytes into the second descriptor.
  cases.push_back({"descriptor cut short", base.substr(0, 32 + 40), "0x0D"});
  // With no bytes to read, the new table's zeroed HeaderBuffer stays as it is and yields length 0.
  cases.push_back({"empty file", "", "record length 0"});
  // Twenty bytes still include both length words, so these pass and the missing terminator is what
  // gets reported.
  cases.push_back({"header cut short", base.substr(0, 20), "0x0D"});
  std::vector<DbfField> many(129, DbfField{"F", 'C', 1});
  cases.push_back({"129 descriptors", BuildDbf(many, {}), "more than 128"});
  return cases;
}

TEST(DbfTableTest, RefusesMalformedTables) {
  for (const auto& c : RefusalCases()) {
    SCOPED_TRACE(c.what);
    TableFile f(c.bytes);
    DbfTable t;
    t.TableName = f.path();
    t.OpenTable();
    EXPECT_FALSE(t.IsOpen());
    // The file itself opened, so the refusal shows in RefusalReason and not as a DOS error.
    EXPECT_EQ(t.OpenError(), 0);
    EXPECT_NE(t.RefusalReason().find(c.reason_part), std::string::npos) << t.RefusalReason();
    // OpenTable has already closed the refused file, so this call must do nothing and must not
    // stop the program.
    t.CloseTable();
    EXPECT_EQ(f.Bytes(), c.bytes);
  }
}

TEST(DbfTableTest, AcceptsTheLimits) {
  std::vector<DbfField> many(128, DbfField{"F", 'C', 1});
  std::vector<DbfField> wide = {{"A", 'C', 255}};
  for (int i = 0; i < 15; ++i) wide.push_back({"B", 'C', 255});
  // 4096 - 1 - 4080 leaves 15 bytes. With the deletion mark the record is exactly kBufferSize
  // long, the most RecordBuffer holds.
  wide.push_back({"C", 'C', 4096 - 1 - 16 * 255});  // 4095 field bytes in all
  for (const auto& fields : {many, wide}) {
    TableFile f(BuildDbf(fields, {}));
    DbfTable t;
    t.TableName = f.path();
    t.OpenTable();
    EXPECT_TRUE(t.IsOpen()) << t.RefusalReason();
    EXPECT_EQ(t.FieldCount, static_cast<int>(fields.size()));
  }
}

TEST(DbfTableTest, MissingOrReadOnlyFileIsNotOpen) {
  testsupport::TempDir dir;
  DbfTable t;
  t.TableName = dir / "none.dbf";
  t.OpenTable();
  EXPECT_FALSE(t.IsOpen());
  // DOS error 2 is file not found; 5, further down, is access denied.
  EXPECT_EQ(t.OpenError(), 2);
  EXPECT_EQ(t.RefusalReason(), "");

  std::string path = dir / "ro.dbf";
  testsupport::WriteFile(path, BuildDbf(kTwoFields, {}));
  testsupport::SetReadOnly(path, true);
  t.TableName = path;
  // OpenTable asks for read and write access, so a read-only file fails at the open. Reusing the
  // object also shows that a failed open does not block the next one.
  t.OpenTable();
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(t.OpenError(), 5);
}

TEST(DbfTableTest, ReadingATableThatIsNotOpenStops103) {
  DbfTable t;
  // Each call gets its own try, since the stop is thrown and would otherwise skip the second call.
  for (int step = 0; step < 2; ++step) {
    try {
      if (step == 0)
        t.TableAtEnd();
      else
        t.ReadRecord(1);
      ADD_FAILURE() << "no stop at step " << step;
    } catch (const platform::ProgramStop& stop) {
      EXPECT_EQ(stop.exit_code, 103);
      EXPECT_NE(stop.message.find("Runtime error 103 at "), std::string::npos);
    }
  }
}

TEST(DbfTableTest, OpensNamesCaseBlind) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "TEMPSYS.DBF", BuildDbf(kTwoFields, {{{"a", "1"}}}));
  DbfTable t(platform::ShareMode::kCompatibility);
  // Differs from the file on disk in case and uses a DOS separator. OpenTable passes the name on
  // unchanged, so the matching happens in platform::DosFile.
  t.TableName = dir.path() + "\\tempsys.dbf";
  t.OpenTable();
  EXPECT_TRUE(t.IsOpen());
}

}  // namespace
}  // namespace table
