// The reader against tables that other programs write and read: shapelib's
// dbfcreate/dbfadd write tables, and Python's dbfread reads the same files as
// an independent judge of what each field holds.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "table/dbf_table.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace table {
namespace {

constexpr const char* kDbfCreate = "/usr/bin/dbfcreate";
constexpr const char* kDbfAdd = "/usr/bin/dbfadd";
constexpr const char* kPython = "/usr/bin/python3";

// Prints "F name" per field, then "R" (or "D" for a deleted record) and the
// hex of each raw field value, one record per line in file order.
constexpr const char* kDumpScript = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], raw=True, load=True)
for f in t.fields:
    print('F', f.name, f.type, f.length)
for kind, recs in (('R', t.records), ('D', t.deleted)):
    for r in recs:
        print(kind, ' '.join(v.hex() for v in r.values()))
)";

// Lower-case digits match what Python's bytes.hex() prints, so the two dumps can be compared as
// text. The loop variable is unsigned so that bytes from 0x80 up still index the digit table
// correctly: 0xE9 becomes "e9".
std::string Hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// An installed interpreter is not enough, so the module import is tried as well. When this returns
// false the tests are skipped, not failed.
bool HaveTools() {
  return testsupport::FileExists(kDbfCreate) && testsupport::FileExists(kDbfAdd) &&
         testsupport::Run(kPython, {"-c", "import dbfread"}).exit_code == 0;
}

// The same dump, made by our reader: non-deleted records first, then the
// deleted ones, as dbfread lists them.
std::string OurDump(const std::string& path) {
  DbfTable t;
  t.TableName = path;
  t.OpenTable();
  // Returning the reason as the dump makes the comparison fail with the refusal visible in its
  // message.
  if (!t.IsOpen()) return "refused: " + t.RefusalReason();
  std::ostringstream out;
  for (int i = 1; i <= t.FieldCount; ++i) {
    // Without int{} the uint8_t length would be streamed as a character instead of a number.
    out << "F " << t.FieldName[i] << ' ' << t.FieldType[i] << ' ' << int{t.FieldLength[i]} << '\n';
  }
  // The script lists all live records before the deleted ones, so the single pass in file order
  // collects them separately and joins them afterwards.
  std::string live, deleted;
  for (int32_t n = 1; !t.TableAtEnd(); ++n) {
    t.ReadRecord(n);
    std::string line;
    // Hex copies each value at once, since the views last only until the next ReadRecord.
    for (int i = 1; i <= t.FieldCount; ++i) line += (i > 1 ? " " : "") + Hex(t.FieldValue(i));
    (t.RecordBuffer[0] == '*' ? deleted : live) += line + '\n';
  }
  std::istringstream l(live), d(deleted);
  for (std::string s; std::getline(l, s);) out << "R " << s << '\n';
  for (std::string s; std::getline(d, s);) out << "D " << s << '\n';
  return out.str();
}

std::string TheirDump(const std::string& path) {
  auto r = testsupport::Run(kPython, {"-c", kDumpScript, path});
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns a string.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

TEST(DbfTableOutsideTest, ReadsTablesWrittenByShapelib) {
  if (!HaveTools()) GTEST_SKIP() << "shapelib tools or dbfread not installed";
  testsupport::TempDir dir;
  std::string path = dir / "shp.dbf";
  // An ASSERT in here leaves only the lambda, so after a failed command the test itself carries on
  // with the next one.
  auto run = [](std::vector<std::string> args) {
    std::string program = args.front();
    args.erase(args.begin());
    auto r = testsupport::Run(program, args);
    ASSERT_EQ(r.exit_code, 0) << program << ": " << r.err;
  };
  run({kDbfCreate, path, "-s", "USERNAME", "25", "-s", "NODE", "4", "-n", "MINUTES", "5", "0", "-s",
       "C", "1"});
  run({kDbfAdd, path, "JOHN SMITH", "   7", "12", "O"});
  run({kDbfAdd, path, "ABCDEFGHIJKLMNOPQRSTUVWXY", "  99", "-3", "!"});
  // Empty values still add a full-length record, which is why three records are counted below.
  run({kDbfAdd, path, "", "", "0", ""});

  std::string ours = OurDump(path);
  EXPECT_EQ(ours, TheirDump(path));
  DbfTable t;
  t.TableName = path;
  t.OpenTable();
  ASSERT_TRUE(t.IsOpen()) << t.RefusalReason();
  ASSERT_EQ(t.FieldCount, 4);
  EXPECT_EQ(t.FieldName[2], "NODE");
  // The leading 1 is the deletion mark that precedes the fields, giving 36 bytes in all.
  EXPECT_EQ(t.RecordLength, 1 + 25 + 4 + 5 + 1);
  int records = 0;
  for (int32_t n = 1; !t.TableAtEnd(); ++n, ++records) t.ReadRecord(n);
  EXPECT_EQ(records, 3);
  // No Seek is needed after the scan, because ReadRecord works out the offset from the record
  // number.
  t.ReadRecord(1);
  EXPECT_EQ(t.FieldValue(1), "JOHN SMITH               ");
  t.ReadRecord(2);
  EXPECT_EQ(t.FieldValue(1), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(t.FieldValue(2), "  99");
}

TEST(DbfTableOutsideTest, OurWriterAndReaderAgreeWithDbfread) {
  if (!HaveTools()) GTEST_SKIP() << "dbfread not installed";
  std::vector<testsupport::Activity> rows(4);
  rows[0].user = "JOHN SMITH";
  // This name fills the 25-byte field completely, so its value carries no padding, unlike the
  // shorter one before it.
  rows[1].user = "A NAME OF EXACTLY 25 CHRS";
  rows[1].node = "  99";
  rows[2].deleted = true;
  rows[2].text = "a deleted record";
  rows[3].mark = "   *";
  // The table built without the end byte stops right after its last record. Exactly RecordLength
  // bytes remain before that record is read, and TableAtEnd reports the end only for fewer, so it
  // is still returned.
  const std::string tables[] = {
      testsupport::BuildActivityTable(rows),
      testsupport::BuildActivityTable(rows, {.eof_byte = false}),
      testsupport::BuildDbf({{"ONE", 'C', 1}, {"NUM", 'N', 6, 2}}, {{{"x", "  1.50"}}}),
  };
  for (const auto& bytes : tables) {
    testsupport::TempDir dir;
    std::string path = dir / "t.dbf";
    testsupport::WriteFile(path, bytes);
    EXPECT_EQ(OurDump(path), TheirDump(path));
  }
}

}  // namespace
}  // namespace table
