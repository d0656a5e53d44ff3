// The buffered reads and mark writes of DbfTable against a naive model of
// the table file: one-byte reads and writes in place, as the reader was
// first written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/program_stop.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace table {
namespace {

// The file as one-byte operations in place would leave it.
struct NaiveTable {
  std::string bytes;
  int64_t header_length;
  int64_t record_length;
  int64_t position;
  // Kept from one read to the next, so that a short read leaves the older bytes behind it, as in
  // DbfTable's RecordBuffer.
  std::string buffer = std::string(DbfTable::kBufferSize, '\0');

  void Read(int32_t n) {
    int64_t start = header_length + (n - 1) * record_length;
    // Zero when the record starts at or past the end, less than a record when the file stops
    // inside it: size 117, start 111 and length 14 give 6.
    int64_t got = std::clamp<int64_t>(static_cast<int64_t>(bytes.size()) - start, 0, record_length);
    for (int64_t i = 0; i < got; ++i) buffer[i] = bytes[start + i];
    // A read past the end still moves the position to where that record would start, even though
    // no byte was copied.
    position = start + got;
  }
  bool AtEnd() const { return static_cast<int64_t>(bytes.size()) - position < record_length; }
  void Write(int64_t offset, uint8_t value) {
    // The gap up to the offset is filled with zeros: a write at 12 into 10 bytes gives 13 bytes,
    // with 10 and 11 zero.
    if (offset >= static_cast<int64_t>(bytes.size())) bytes.resize(offset + 1, '\0');
    bytes[offset] = static_cast<char>(value);
  }
};

std::string RandomTable(std::mt19937& rng, int record_length, int records) {
  std::vector<testsupport::DbfField> fields;
  // One byte of the record is the mark; the fields share out the rest in widths of 1 to 40 until
  // nothing is left.
  int left = record_length - 1;
  while (left > 0) {
    int len = std::min<int>(left, 1 + static_cast<int>(rng() % 40));
    fields.push_back({"F" + std::to_string(fields.size()), 'C', len});
    left -= len;
  }
  std::vector<testsupport::DbfRecord> rows;
  for (int r = 0; r < records; ++r) {
    testsupport::DbfRecord row;
    for (const auto& f : fields) {
      std::string v(static_cast<std::size_t>(f.length), ' ');
      for (auto& c : v) c = static_cast<char>('A' + rng() % 26);
      row.values.push_back(v);
    }
    rows.push_back(row);
  }
  std::string bytes = testsupport::BuildDbf(fields, rows, {.eof_byte = rng() % 2 == 0});
  // Fewer bytes than a record, in about one table of three. Together with an end byte they can
  // still add up to a whole record, which the model then counts as one.
  bytes.append(rng() % 3 == 0 ? rng() % record_length : 0, 'p');  // a partial record
  return bytes;
}

TEST(DbfTableWritesTest, SameBytesAsOneByteWritesInPlace) {
  for (unsigned seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // All random choices of a round come from this generator, so the seed in the trace is enough
    // to repeat a failure.
    std::mt19937 rng(seed);
    int record_length = seed % 4 == 0 ? 128 : 1 + static_cast<int>(rng() % 300);
    int records = static_cast<int>(rng() % 150);
    testsupport::TempDir dir;
    std::string path = dir / "t.dbf";
    std::string bytes = RandomTable(rng, record_length, records);
    testsupport::WriteFile(path, bytes);

    // Small blocks make every scan cross block edges; large ones hold it all.
    DbfTable t(platform::ShareMode::kDenyNone, seed % 2 ? 4096 : 1 << 20);
    t.TableName = path;
    t.OpenTable();
    ASSERT_TRUE(t.IsOpen()) << t.RefusalReason();
    // The lengths and the start position come from the opened table; from here on the model keeps
    // its own position and bytes.
    NaiveTable model{bytes, t.HeaderLength, t.RecordLength, t.Position()};
    ActivityRecord record(t);

    // Out of 100 operations about 45 are reads, 25 end tests, 15 byte writes, 8 seeks and 7
    // flushes. Both sides get the same one, so the first difference shows at the operation that
    // caused it.
    for (int op = 0; op < 600; ++op) {
      int kind = static_cast<int>(rng() % 100);
      if (kind < 45) {
        // The callers' loop: next record, or any record.
        int32_t n = kind < 35 ? static_cast<int32_t>((model.position - model.header_length) /
                                                     model.record_length) +
                                    1
                              : 1 + static_cast<int32_t>(rng() % (records + 3));
        // A seek may have gone into the header. From position 0, with a header of 97 and records
        // of 14, the sum gives -6 + 1 = -5.
        if (n < 1) n = 1;
        t.ReadRecord(n);
        model.Read(n);
        ASSERT_EQ(t.Position(), model.position);
        // The whole record width is compared even after a short read, so the bytes left over from
        // earlier reads must agree too.
        ASSERT_EQ(std::memcmp(t.RecordBuffer.data(), model.buffer.data(), record_length), 0)
            << "record " << n << " op " << op;
        // A mark needs a whole record just read and long enough to hold it; the other cases are
        // tested in AMarkOutsideTheRecordStops.
        if (record_length >= kMarkDistance && t.LastReadLength() == record_length &&
            rng() % 3 != 0) {
          uint8_t value = rng() % 2 ? '*' : 0;
          record.WriteMark(value);
          // The position is the record's end, so the mark is counted back from there. The model
          // changes its file and not its buffer, so a later short read would reveal a mark that
          // had slipped into RecordBuffer.
          model.Write(model.position - kMarkDistance, value);
        }
      } else if (kind < 70) {
        ASSERT_EQ(t.TableAtEnd(), model.AtEnd()) << "op " << op;
      } else if (kind < 85) {
        // Up to 7 bytes past the end, so writes also grow the file. They may hit the header as
        // well; the model goes on with the lengths read at the open.
        int64_t at = static_cast<int64_t>(rng() % (model.bytes.size() + 8));
        uint8_t value = static_cast<uint8_t>(rng());
        t.WriteByteAt(at, value);
        model.Write(at, value);
        // The size must include the growth at once, before any flush is asked for.
        ASSERT_EQ(t.FileSize(), static_cast<int64_t>(model.bytes.size()));
      } else if (kind < 93) {
        int64_t to = rng() % 2 ? model.header_length
                               : static_cast<int64_t>(rng() % (model.bytes.size() + 4));
        t.Seek(to);
        // May lie up to 3 bytes past the end; AtEnd then sees a negative rest and is true.
        model.position = to;
      } else {
        // The file on disk is compared after a flush or the close, since until then writes may
        // still be held in memory.
        t.FlushWrites();
        ASSERT_EQ(testsupport::ReadFile(path), model.bytes) << "op " << op;
      }
    }
    t.CloseTable();
    ASSERT_EQ(testsupport::ReadFile(path), model.bytes);
  }
}

TEST(DbfTableWritesTest, MarksOfAStoppedProgramAreWritten) {
  testsupport::TempDir dir;
  std::string path = dir / "t.dbf";
  std::vector<testsupport::Activity> rows(3);
  testsupport::WriteFile(path, testsupport::BuildActivityTable(rows));
  try {
    DbfTable t;
    t.TableName = path;
    t.OpenTable();
    ActivityRecord record(t);
    t.ReadRecord(1);
    record.WriteMark('*');
    // Throws ProgramStop, so t is destroyed by the unwinding with no CloseTable call; the mark
    // must reach the file on that way out.
    platform::RuntimeErrorStop(101);
  } catch (const platform::ProgramStop&) {
  }
  // A new table object, so the mark it finds can only have come from the disk.
  DbfTable t;
  t.TableName = path;
  t.OpenTable();
  t.ReadRecord(1);
  EXPECT_TRUE(ActivityRecord(t).IsMarked());
}

TEST(DbfTableWritesTest, AMarkOutsideTheRecordStops) {
  testsupport::TempDir dir;
  std::string path = dir / "t.dbf";
  // Records of 14 bytes cannot hold a byte 62 before their end.
  testsupport::WriteFile(path, testsupport::BuildDbf({{"A", 'C', 13}}, {{{"x"}}, {{"y"}}}));
  std::string before = testsupport::ReadFile(path);
  DbfTable t;
  t.TableName = path;
  t.OpenTable();
  ActivityRecord record(t);
  EXPECT_THROW(record.WriteMark(0), platform::ProgramStop);  // nothing read yet
  t.ReadRecord(2);
  // Record 2 ends at 65 + 2 * 14 = 93, and 93 - 62 = 31 is a byte of the header. It does exist in
  // the file, so the stop has to come from a check against the record, not from a failed write.
  EXPECT_THROW(record.WriteMark(0), platform::ProgramStop);
  t.CloseTable();
  // Compared after the close, when a write held back in memory would have come out.
  EXPECT_EQ(testsupport::ReadFile(path), before);
}

}  // namespace
}  // namespace table
