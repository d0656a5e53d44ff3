/*
 * Checks the text form of the night's journal from both sides: what Encode writes must come back
 * from Decode unchanged, and text that holds no whole entry must give an empty optional. Each test
 * starts from the same filled-in sample and then cuts, edits or joins its encoded text. Where
 * several entries stand in one text, they differ in phase, so the decoded phase tells which entry
 * was chosen.
 */
#include "processor/night_journal.h"

#include <gtest/gtest.h>

namespace {

using kestrel::NightJournal;
using kestrel::NightPhase;

NightJournal Sample() {
  NightJournal j;
  j.phase = NightPhase::kDispose;
  j.run_date = "030905";
  j.fate = 0;
  j.archiver = 1;
  j.temp_path = "C:\\SL\\LOG\\tempsys.dbf";
  j.syslog_path = "C:\\SL\\syslog.dbf";
  j.holding_path = "C:\\SL\\syslog.kst";
  j.archive_path = "C:\\a=b\r\nc";  // any bytes a name may hold
  j.archive_base = j.archive_path + "\\oldsys";
  j.table_existed = true;
  j.table_size = 300;
  // The length is given because the bytes include zeros; without it the string would end after the
  // first five.
  j.table_head = std::string("\x03\x05\x03\x09\x02\0\0\0\x61\x01\x80\0", 12);
  // 171 plus the 129 bytes of the tail is 300, exactly table_size. The refusal test below relies
  // on this sum.
  j.tail_offset = 171;
  j.table_tail = std::string(129, '\x1A');
  j.separate_copy = "C:\\SL\\ARCHIVES\\030905SL.log";
  return j;
}

TEST(NightJournal, ReadsBackWhatItWrote) {
  NightJournal j = Sample();
  std::optional<NightJournal> back = NightJournal::Decode(j.Encode());
  ASSERT_TRUE(back.has_value());
  // Comparing the two encodings covers every field that Encode writes, including those not checked
  // one by one here.
  EXPECT_EQ(back->Encode(), j.Encode());
  EXPECT_EQ(back->phase, NightPhase::kDispose);
  EXPECT_EQ(back->archive_path, j.archive_path);
  EXPECT_EQ(back->table_head, j.table_head);
  EXPECT_EQ(back->table_tail.size(), 129u);
  EXPECT_NE(j.Encode().substr(0, 7), "KESTREL") << "the purge must never take it for a report";
}

TEST(NightJournal, RefusesWhatIsNotAWholeJournal) {
  const std::string good = Sample().Encode();
  std::string bad_phase = good;
  bad_phase.replace(bad_phase.find("phase=") + 6, 2, "39");  // "9"
  std::string odd_tail = good;
  // The value is the hex of its decimal text, so the edit keeps the length. 170 + 129 = 299, one
  // short of the table size.
  odd_tail.replace(odd_tail.find("tailat=") + 7, 6, "313730");  // 170: tail does not end the file
  // Dropping the last five characters removes exactly the closing "end" line with its line break.
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 5),  // cut before its last line
      "KSTJ 3\r\n" + good.substr(8),    // another version
      std::string(4096, '\0'),          // room and no entry
      bad_phase,
      odd_tail,
      std::string(good).replace(good.find("fate=") + 5, 1, "x"),
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(NightJournal::Decode(text).has_value()) << text;
  }
}

// The file as a night leaves it: entries one after another, then zeros.
TEST(NightJournal, TheLastWholeEntryStands) {
  NightJournal j = Sample();
  j.phase = NightPhase::kDelete;
  const std::string first = j.Encode();
  j.phase = NightPhase::kDispose;
  const std::string second = j.Encode();
  j.phase = NightPhase::kReports;
  j.separate_copy = "C:\\SL\\ARCHIVES\\030905SL.dbf";
  const std::string third = j.Encode();
  const std::string room(1000, '\0');

  struct Case {
    const char* what;
    std::string text;
    NightPhase phase;
  };
  std::string bit_flipped = third;
  // The offset skips "copy=" and the two hex digits of the first character. The path begins "C:",
  // so the digit hit is the 3 of 3A, which becomes 2.
  bit_flipped[third.find("copy=") + 7] ^= 1;  // still hex, but not what was summed
  const Case cases[] = {
      {"one entry and room", first + room, NightPhase::kDelete},
      {"three entries and room", first + second + third + room, NightPhase::kReports},
      {"three entries, no room", first + second + third, NightPhase::kReports},
      {"the third cut short", first + second + third.substr(0, third.size() / 2) + room,
       NightPhase::kDispose},
      {"the third's first block only", first + second + third.substr(0, 100) + room,
       NightPhase::kDispose},
      {"the third changed", first + second + bit_flipped + room, NightPhase::kDispose},
      {"the third without its sum",
       first + second + third.substr(0, third.find("sum=")) + "end\r\n" + room,
       NightPhase::kDispose},
  };
  for (const Case& c : cases) {
    std::optional<NightJournal> back = NightJournal::Decode(c.text);
    ASSERT_TRUE(back.has_value()) << c.what;
    EXPECT_EQ(back->phase, c.phase) << c.what;
  }
  EXPECT_EQ(NightJournal::Decode(first + second + third + room)->separate_copy, j.separate_copy);
}

// A journal the build before wrote: one entry, "KSTJ 1", no checksum.
TEST(NightJournal, ReadsTheJournalOfTheBuildBefore) {
  std::string text = Sample().Encode();
  const std::size_t sum = text.find("sum=");
  // The + 2 takes the line break along, so no empty line stays where the sum stood.
  text.erase(sum, text.find("\r\n", sum) + 2 - sum);
  text.replace(0, 6, "KSTJ 1");
  std::optional<NightJournal> back = NightJournal::Decode(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->phase, NightPhase::kDispose);
  EXPECT_EQ(back->archive_path, Sample().archive_path);
}

}  // namespace
