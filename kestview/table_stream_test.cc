// The streaming reader against table::DbfTable, the reader kestrel's
// builders use: over many random and damaged tables and every size of
// read-ahead, the same tables are refused for the same reason and the same
// records come out; then the activity layout check.
#include "kestview/table_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "table/dbf_table.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace kestview {
namespace {

using testsupport::TempDir;

/// A source that hands out a few bytes at a time and can fail after some.
class TrickleSource : public ByteSource {
 public:
  // With the default fail_after the break point is never reached, so the source then ends
  // normally.
  TrickleSource(std::string bytes, std::size_t step, std::size_t fail_after = SIZE_MAX)
      : bytes_(std::move(bytes)), step_(step), fail_after_(fail_after) {}
  // The break is tested before the end, and the size of a read is capped at fail_after_, so the
  // bytes before the break are delivered first. With step 50 and a break at 100, two large
  // requests get 50 bytes apiece and the third fails. At the plain end *got is 0 and the result is
  // still true.
  bool Read(uint8_t* out, std::size_t n, std::size_t* got, std::string* why) override {
    if (at_ >= fail_after_) {
      *why = "the source broke";
      return false;
    }
    *got = std::min({n, step_, bytes_.size() - at_, fail_after_ - at_});
    std::copy_n(bytes_.data() + at_, *got, out);
    at_ += *got;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t fail_after_;
  std::size_t at_ = 0;
};

// What a reader made of a table, in a form both readers can fill, so that the tests compare them
// member by member. When the table is refused, lengths, offsets and records stay empty.
struct Model {
  bool open = false;
  std::string refusal;
  std::vector<int> lengths, offsets;
  std::vector<std::string> records;
};

Model ReadWithDbfTable(const std::string& path) {
  Model m;
  table::DbfTable t;
  t.TableName = path;
  t.OpenTable();
  m.open = t.IsOpen();
  m.refusal = t.RefusalReason();
  if (!m.open) return m;
  for (int i = 1; i <= t.FieldCount; ++i) {
    m.lengths.push_back(t.FieldLength[static_cast<std::size_t>(i)]);
    // DbfTable counts the deletion flag as place 1 and TableLayout as place 0, hence the 1 taken
    // off before comparing.
    m.offsets.push_back(t.FieldOffset[static_cast<std::size_t>(i)] - 1);
  }
  t.Seek(t.HeaderLength);
  for (int32_t n = 1; !t.TableAtEnd(); ++n) {
    t.ReadRecord(n);
    m.records.emplace_back(reinterpret_cast<const char*>(t.RecordBuffer.data()), t.RecordLength);
  }
  return m;
}

Model ReadWithStream(const std::string& bytes, std::size_t step, std::size_t buffer) {
  Model m;
  TrickleSource source(bytes, step);
  TableStream s(source, buffer);
  s.KeepCrc();
  m.open = s.Open();
  if (!m.open) {
    m.refusal = s.Error();
    // The source here has no break point, so a failed Open can only be a refusal of the header.
    EXPECT_FALSE(s.ReadError());
    return m;
  }
  for (int i = 1; i <= s.Layout().field_count; ++i) {
    m.lengths.push_back(s.Layout().length[static_cast<std::size_t>(i)]);
    m.offsets.push_back(s.Layout().offset[static_cast<std::size_t>(i)]);
  }
  // Next's pointer holds until the following call, so the record is copied at once.
  while (const uint8_t* r = s.Next()) {
    m.records.emplace_back(reinterpret_cast<const char*>(r),
                           static_cast<std::size_t>(s.Layout().record_length));
  }
  // Next stops after the last whole record. Finish must come before the size and CRC checks, or an
  // end-of-file byte or a cut record would be missing from both.
  EXPECT_TRUE(s.Finish());
  EXPECT_EQ(s.Size(), bytes.size());
  EXPECT_EQ(s.Crc(), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                 static_cast<uInt>(bytes.size()))));
  return m;
}

/// Random tables: random fields and records, then now and then damaged:
/// cut short, a header word changed, bytes overwritten.
std::string RandomTable(std::mt19937& rng) {
  // Gives 0 to n - 1; n must be above 0, as it is the divisor.
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<testsupport::DbfField> fields;
  // One table in six draws 0 to 139 fields, to reach the extremes; the others have 1 to 12. A
  // third of the fields are then given width 0.
  const int field_count = pick(6) == 0 ? pick(140) : 1 + pick(12);
  for (int i = 0; i < field_count; ++i)
    fields.push_back({"F" + std::to_string(i), 'C', pick(3) == 0 ? 0 : 1 + pick(40)});
  std::vector<testsupport::DbfRecord> records;
  const int count = pick(30);
  for (int r = 0; r < count; ++r) {
    testsupport::DbfRecord rec;
    for (const auto& f : fields)
      rec.values.push_back(
          std::string(static_cast<std::size_t>(f.length), static_cast<char>('a' + pick(26))));
    records.push_back(rec);
  }
  testsupport::DbfOptions options;
  options.eof_byte = pick(2) == 0;
  std::string t = testsupport::BuildDbf(fields, records, options);
  switch (pick(6)) {
    case 0:
      // The size plus one lets the cut fall anywhere from an empty file to the whole table.
      t.resize(static_cast<std::size_t>(pick(static_cast<int>(t.size()) + 1)));
      break;
    case 1: {
      // Bytes 8 and 9 hold the header length, 10 and 11 the record length, low byte first.
      // Changing one byte moves the start of the records or their size.
      const std::size_t at = 8 + static_cast<std::size_t>(pick(4));
      if (at < t.size()) t[at] = static_cast<char>(pick(256));
      break;
    }
    case 2:
      for (int k = 0; k < 4; ++k)
        t[static_cast<std::size_t>(pick(static_cast<int>(t.size())))] =
            static_cast<char>(pick(256));
      break;
    // Cases 3 to 5 leave the table as built, about half of all tables.
    default:
      break;
  }
  return t;
}

TEST(TableStream, ReadsWhatDbfTableReads) {
  TempDir dir;
  const std::string path = dir.path() + "/t.dbf";
  // The smallest sizes are shorter than the header, so the buffer has to grow before anything can
  // be parsed.
  const std::size_t buffers[] = {1, 7, 129, 4096, TableStream::kDefaultBufferBytes};
  for (unsigned seed = 1; seed <= 300; ++seed) {
    // A fresh generator for each seed lets a failing table be rebuilt from the seed in the message
    // alone.
    std::mt19937 rng(seed);
    const std::string bytes = RandomTable(rng);
    testsupport::WriteFile(path, bytes);
    const Model expected = ReadWithDbfTable(path);
    for (std::size_t buffer : buffers) {
      // The step runs from 1 to 97 bytes (seed 96 gives 97, seed 97 gives 1), so reads end at many
      // different places in headers and records.
      const Model got = ReadWithStream(bytes, 1 + seed % 97, buffer);
      const std::string where =
          "seed " + std::to_string(seed) + ", buffer " + std::to_string(buffer);
      ASSERT_EQ(got.open, expected.open)
          << where << ": " << got.refusal << " / " << expected.refusal;
      EXPECT_EQ(got.refusal, expected.refusal) << where;
      EXPECT_EQ(got.lengths, expected.lengths) << where;
      EXPECT_EQ(got.offsets, expected.offsets) << where;
      EXPECT_EQ(got.records, expected.records) << where;
    }
  }
}

TEST(TableStream, RecordsStartingInsideTheDescriptorsAreRead) {
  // A header length pointing back into the descriptor area, as DbfTable
  // takes it: the records overlap the descriptors.
  std::string bytes = testsupport::BuildActivityTable({testsupport::Activity{}});
  // 40 is 8 bytes into the first descriptor, after the 32-byte file header. The stream must
  // therefore go back to bytes it has already parsed.
  bytes[8] = 40;
  bytes[9] = 0;
  TempDir dir;
  testsupport::WriteFile(dir.path() + "/t.dbf", bytes);
  const Model expected = ReadWithDbfTable(dir.path() + "/t.dbf");
  ASSERT_TRUE(expected.open);
  EXPECT_EQ(ReadWithStream(bytes, 3, 16).records, expected.records);
}

TEST(TableStream, AReadErrorIsDamageNotARefusal) {
  const std::string bytes = testsupport::BuildActivityTable(
      std::vector<testsupport::Activity>(10, testsupport::Activity{}));
  {
    TrickleSource source(bytes, 50, 100);  // breaks in the header
    TableStream s(source);
    EXPECT_FALSE(s.Open());
    EXPECT_TRUE(s.ReadError());
    EXPECT_EQ(s.Error(), "the source broke");
  }
  {
    // Ten records take far more than 300 bytes, so the header is read whole and the break falls
    // among the records.
    TrickleSource source(bytes, 50, bytes.size() - 300);  // breaks in the records
    TableStream s(source, 64);
    ASSERT_TRUE(s.Open());
    int records = 0;
    while (s.Next() != nullptr) ++records;
    EXPECT_LT(records, 10);
    EXPECT_TRUE(s.Failed());
    EXPECT_TRUE(s.ReadError());
    // The failure stays: Finish cannot report success after a broken read.
    EXPECT_FALSE(s.Finish());
  }
}

TEST(TableStream, TheActivityLayoutAndOthers) {
  struct Case {
    const char* what;
    int field;   // field to change (0: none)
    int length;  // its new width
    int extra;   // fields added at the end
    bool activity;
  };
  // Widening field 1 moves all later fields but is still accepted, since its width is not part of
  // the check.
  const Case cases[] = {
      {"the BBS's layout", 0, 0, 0, true}, {"a name of 24", 2, 24, 0, false},
      {"a node of 3", 3, 3, 0, false},     {"a date of 6", 4, 6, 0, false},
      {"a time of 8", 5, 8, 0, false},     {"a mark of 5", 9, 5, 0, false},
      {"a text of 50", 11, 50, 0, false},  {"a wider first field", 1, 12, 0, true},
      {"a twelfth field", 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
    // Fields are numbered from 1 in the cases and from 0 in the vector.
    if (c.field > 0) fields[static_cast<std::size_t>(c.field - 1)].length = c.length;
    for (int k = 0; k < c.extra; ++k) fields.push_back({"EXTRA", 'C', 3});
    const std::string bytes = testsupport::BuildDbf(fields, {});
    MemorySource source(bytes);
    TableStream s(source);
    ASSERT_TRUE(s.Open()) << c.what;
    std::string why;
    EXPECT_EQ(IsActivityLayout(s.Layout(), &why), c.activity) << c.what << ": " << why;
    // The reason must be given exactly when the layout is refused.
    EXPECT_EQ(why.empty(), c.activity) << c.what;
  }
  // Records longer than their fields: the mark byte is elsewhere.
  std::string bytes = testsupport::BuildActivityTable({});
  // This is the low byte of the record length. The table has no records, so only the layout
  // changes.
  bytes[10] = static_cast<char>(129);
  MemorySource source(bytes);
  TableStream s(source);
  ASSERT_TRUE(s.Open());
  std::string why;
  EXPECT_FALSE(IsActivityLayout(s.Layout(), &why));
}

}  // namespace
}  // namespace kestview
