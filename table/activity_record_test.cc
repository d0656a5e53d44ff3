/*
 * Checks how activity fields are read and how the mark byte is written. The first two tests give
 * plain text to the free helpers, with no table involved. The last builds a two-record file, reads
 * it through a DbfTable wrapped in an ActivityRecord, swaps the two marks and compares the file
 * byte by byte. The record object keeps no data of its own, so its answers follow the table's
 * latest ReadRecord.
 */
#include "table/activity_record.h"

#include <gtest/gtest.h>

#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace table {
namespace {

TEST(ActivityRecordTest, NodeValue) {
  const struct {
    const char* text;
    int16_t value;
  } cases[] = {
      {"   1", 1}, {"  99", 99},  {"   7", 7},  {" 7", 7}, {"1", 1},     {"  12", 12},
      {"   0", 0}, {" 100", 100}, {"  -3", -3}, {"", 0},   {"    ", 0},  {"7 ", 0},
      {"  7 ", 0}, {"  +5", 5},   {"  $A", 10}, {"1x", 0}, {"99999", 0},
  };
  // Leading blanks are accepted but a trailing one spoils the number, so "  7 " gives 0. "$A" is
  // read as hexadecimal, and 99999 does not fit int16_t and gives 0 too.
  for (const auto& c : cases) EXPECT_EQ(NodeValueOf(c.text), c.value) << '"' << c.text << '"';
}

TEST(ActivityRecordTest, NodeDisplayShortDateAndMark) {
  const struct {
    const char* node;
    const char* display;
  } nodes[] = {{"  12", "12"}, {"   7", " 7"}, {"  ", ""}, {"1", ""}, {"", ""}, {"  123", "123"}};
  for (const auto& c : nodes) EXPECT_EQ(NodeDisplay(c.node), c.display) << '"' << c.node << '"';
  const struct {
    const char* date;
    const char* short_date;
  } dates[] = {{"20240105", "010524"},
               {"20050309", "030905"},
               {"2005", "05"},
               {"200503", "0305"},
               {"2005030", "03005"},
               {"", ""},
               {"1", ""},
               {"20240105XY", "010524"}};
  // The pieces are taken from offsets 4, 6 and 2. "2005030" therefore gives "03", then the lone
  // "0", then "05".
  for (const auto& c : dates) {
    EXPECT_EQ(ShortDate(c.date).View(), c.short_date) << '"' << c.date << '"';
  }
  EXPECT_TRUE(IsMarkedField("   *"));
  for (const char* no : {"    ", "  * ", "*", "   *  ", "   \0"}) {
    EXPECT_FALSE(IsMarkedField(no)) << no;
  }
  // The explicit length keeps the NUL in the view; the same literal in the list above ends at it
  // and compares as three blanks.
  EXPECT_FALSE(IsMarkedField(std::string_view("   \0", 4)));
}

TEST(ActivityRecordTest, FieldsByPositionAndTheMarkByte) {
  testsupport::Activity a;
  a.user = "JOHN SMITH";
  a.node = "   7";
  a.date = "20240105";
  a.mark = "   *";
  a.code = "N";
  a.text = "Read mail";
  testsupport::Activity b = a;
  b.mark = "    ";
  b.deleted = true;
  testsupport::TempDir dir;
  std::string path = dir / "t.dbf";
  std::string bytes = testsupport::BuildActivityTable({a, b});
  testsupport::WriteFile(path, bytes);

  DbfTable t;
  t.TableName = path;
  t.OpenTable();
  ASSERT_TRUE(t.IsOpen());
  ASSERT_EQ(t.RecordLength, 128);
  ActivityRecord r(t);
  t.ReadRecord(1);
  EXPECT_EQ(r.LeadField(), "LOGON   ");
  EXPECT_EQ(r.UserName(), "JOHN SMITH               ");
  EXPECT_EQ(r.NodeValue(), 7);
  EXPECT_EQ(r.NodeDisplay(), " 7");
  EXPECT_EQ(r.ShortDate().View(), "010524");
  EXPECT_EQ(r.EventTime(), "12:00");
  EXPECT_EQ(r.EventCode(), "N");
  EXPECT_EQ(r.EventText().size(), 60u);
  EXPECT_TRUE(r.IsMarked());
  // The position is header + 128, so the byte written is at header + 128 - 62, offset 66 of record
  // 1.
  r.WriteMark(0);
  EXPECT_EQ(t.Position(), t.HeaderLength + 128);
  EXPECT_FALSE(t.TableAtEnd());
  t.ReadRecord(2);  // deleted, returned like any other
  EXPECT_FALSE(r.IsMarked());
  r.WriteMark('*');
  t.Seek(t.HeaderLength);
  t.ReadRecord(1);
  // A NUL is turned into a blank in one-byte fields alone, so this four-byte field shows it as
  // stored.
  EXPECT_EQ(r.MarkField(), std::string_view("   \0", 4));
  EXPECT_FALSE(r.IsMarked());
  t.ReadRecord(2);
  EXPECT_TRUE(r.IsMarked());
  t.CloseTable();

  // Only the two mark bytes (record offset 66) changed.
  std::string after = testsupport::ReadFile(path);
  ASSERT_EQ(after.size(), bytes.size());
  std::size_t first = static_cast<std::size_t>(t.HeaderLength) + 66;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char expected = i == first ? '\0' : i == first + 128 ? '*' : bytes[i];
    EXPECT_EQ(after[i], expected) << "byte " << i;
  }
}

}  // namespace
}  // namespace table
