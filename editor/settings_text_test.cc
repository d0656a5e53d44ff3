/*
 * Checks that a record and its "Name=value" lines turn into each other without loss, and that
 * --print and --set treat kestrel.cfg accordingly. The first tests patch raw record bytes and
 * compare the lines SettingsText gives. The fixture tests write a kestrel.cfg, call PrintSettings
 * or SetSettings through the Print and Set helpers, and mostly compare the whole file byte for
 * byte, so leftovers past a text's length count as well. Sample() supplies the values, and Good()
 * points its paths at directories made in SetUp, without which the checks would refuse every
 * --set. The table loops write the file anew for each case, so no case sees the result of the one
 * before.
 */
#include "editor/settings_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/config_dialog.h"
#include "editor/editor_fixture_test.h"
#include "platform/dos_names.h"
#include "platform/program_stop.h"
#include "textui/cluster.h"

namespace kestconf {
namespace {

using kestrel::ConfigRecord;
namespace offset = kestrel::config_offset;

/// The "Name=value" lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text) {
  // Relies on a line feed after the last line, as SettingsText writes it: start moves to one past
  // the line feed found. An empty text gives no lines.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Values chosen to differ from the defaults where it matters: words for the buttons, a Summary
// that is off, and a text whose blanks must survive. SetChangesWhatItIsGivenAsSaveWouldAndWarns
// depends on purge age 30, speed 5, Separate and ZIP, so a change here changes its expected
// results.
ConfigRecord Sample() {
  ConfigRecord c = ConfigRecord::Defaults();
  c.BbsDir.Set("D:\\MY BBS  ");  // blanks, trailing ones too
  c.PurgeAge.Set("30");
  c.Fate = kestrel::kFateSeparate;
  c.LogFormat = kestrel::kLogMultiFile;
  c.Summary = 0;
  c.Archiver = kestrel::kArchiverZip;
  c.Speed.Set("5");
  return c;
}

// The three C:\SL paths, UserList and Silent are not set by Sample(), so their lines also pin the
// defaults. The two blanks before the first line feed belong to the value and must not be trimmed.
TEST(SettingsTextTest, OneLinePerSettingInTheDialogsOrder) {
  EXPECT_EQ(SettingsText(Sample()),
            "BbsDir=D:\\MY BBS  \n"
            "SyslogPath=C:\\SL\n"
            "TextPath=C:\\SL\\LOG\n"
            "ArchivePath=C:\\SL\\ARCHIVES\n"
            "PurgeAge=30\n"
            "Fate=Separate\n"
            "LogFormat=Multi-file\n"
            "Summary=off\n"
            "UserList=on\n"
            "Archiver=ZIP\n"
            "Silent=on\n"
            "Speed=5\n");
}

TEST(SettingsTextTest, WordsAreTheDialogsButtonsAndNumbersBeyondThem) {
  // The names of the radio buttons, from the dialog itself, by data offset.
  const std::map<std::size_t, std::string> names = {
      {offset::kFate, "Fate"}, {offset::kLogFormat, "LogFormat"}, {offset::kArchiver, "Archiver"}};
  // The dialog's controls lie in the same order as the record's fields, so adding up their data
  // sizes gives each control's offset in the record. This ties the words in the text to the
  // buttons themselves instead of to a second list kept here.
  auto dialog = MakeConfigDialog();
  std::size_t at = 0;
  int radio_groups = 0;
  for (const auto& control : dialog->Controls()) {
    if (auto* radio = dynamic_cast<textui::RadioButtons*>(control.get())) {
      ++radio_groups;
      // A wrong size in any earlier control shifts the sum, and the offset is then missing from
      // the map.
      ASSERT_TRUE(names.count(at)) << at;
      const auto& items = radio->Items();
      // Runs one step past the last button to reach a value without a name. Fate has four buttons,
      // so 3 must print as "Fate=Delete" and 4 as "Fate=4".
      for (std::size_t i = 0; i <= items.size(); ++i) {
        auto bytes = ConfigRecord::Defaults().ToBytes();
        bytes[at] = static_cast<uint8_t>(i);
        std::string want = names.at(at) + "=" + (i < items.size() ? items[i] : std::to_string(i));
        auto lines = Lines(SettingsText(ConfigRecord::FromBytes(bytes)));
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
      }
    }
    // Done for every control, not just radio groups, or the offsets of the later ones would be
    // wrong.
    at += control->DataSize();
  }
  // Without this the test would pass even if the cast matched no control at all.
  EXPECT_EQ(radio_groups, 3);

  // Words are stored low byte first and must be compared whole. 0x0101 has the low byte of "on"
  // but prints as 257, and 0x0100 has the low byte of NONE but prints as 256.
  struct WordCase {
    std::size_t offset;
    uint16_t value;
    const char* line;
  } cases[] = {
      {offset::kSummary, 0, "Summary=off"},  {offset::kSummary, 1, "Summary=on"},
      {offset::kUserList, 2, "UserList=2"},  {offset::kSilent, 0x0101, "Silent=257"},
      {offset::kFate, 0xFFFF, "Fate=65535"}, {offset::kArchiver, 0x0100, "Archiver=256"},
  };
  for (const WordCase& c : cases) {
    auto bytes = ConfigRecord::Defaults().ToBytes();
    bytes[c.offset] = static_cast<uint8_t>(c.value & 0xFF);
    bytes[c.offset + 1] = static_cast<uint8_t>(c.value >> 8);
    auto lines = Lines(SettingsText(ConfigRecord::FromBytes(bytes)));
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  }
}

TEST(SettingsTextTest, TextsAreTheirBytesOrHexWithAControlByte) {
  // Each case is laid into BbsDir, the first field: its length byte is byte 0 and its 79
  // characters are bytes 1 to 79. A null line stands for "BbsDir=" and 79 times x, what a length
  // of 200 must be cut to. In the "rest" case the line feed is the sixth byte and the length is 5,
  // so it does not force the hex form.
  struct TextCase {
    std::string stored;
    uint8_t length;  // the length byte as stored
    const char* line;
  } cases[] = {
      {"C:\\SL", 5, "BbsDir=C:\\SL"},
      {"", 0, "BbsDir="},
      {"  lead and trail  ", 18, "BbsDir=  lead and trail  "},
      {"a=b", 3, "BbsDir=a=b"},
      {"caf\xE9", 4, "BbsDir=caf\xE9"},  // a Latin-1 byte as it is
      {"A\nB", 3, "BbsDir.hex=410A42"},
      {std::string("\0x", 2), 2, "BbsDir.hex=0078"},
      {"tab\there", 8, "BbsDir.hex=7461620968657265"},
      {"C:\\SL\x7F", 6, "BbsDir.hex=433A5C534C7F"},
      // Only the length counts, and a length past the field reads as the field.
      {"C:\\SL\nrest", 5, "BbsDir=C:\\SL"},
      {std::string(79, 'x'), 200, nullptr},
  };
  for (const TextCase& c : cases) {
    auto bytes = ConfigRecord::Defaults().ToBytes();
    // Clears the default's characters first, so that what lies past the case's own text is known.
    std::fill(bytes.begin() + 1, bytes.begin() + 80, 0);
    std::copy(c.stored.begin(), c.stored.end(), bytes.begin() + 1);
    bytes[0] = c.length;
    std::string want = c.line ? c.line : "BbsDir=" + std::string(79, 'x');
    EXPECT_EQ(Lines(SettingsText(ConfigRecord::FromBytes(bytes)))[0], want);
  }
}

// --print and --set on a kestrel.cfg in the test's directory.
class SettingsFileTest : public EditorFixture {
 protected:
  // The directories must exist before any --set with Good()'s paths, since the checks look for
  // them on disk. The base SetUp runs first because dir_ belongs to the fixture.
  void SetUp() override {
    EditorFixture::SetUp();
    for (const char* d : {"sl", "sl/log", "sl/arch"}) testsupport::MakeDirs(dir_ / d);
  }
  /// A record that passes Save's checks.
  ConfigRecord Good() const {
    // Only the three paths that Save checks are replaced. BbsDir keeps its D: path and trailing
    // blanks, for which no directory is made, and --set accepts it all the same.
    ConfigRecord c = Sample();
    c.SyslogPath.Set(dir_ / "sl");
    c.TextPath.Set(dir_ / "sl/log");
    c.ArchivePath.Set(dir_ / "sl/arch");
    return c;
  }
  // Takes bytes rather than a record, so a test can write a file that is longer or shorter than
  // the record.
  void WriteBytes(const std::string& bytes) { testsupport::WriteFile(CfgPath(), bytes); }
  /// --print; *error: its lines for standard error, one per line.
  std::string Print(int* code, std::string* error) {
    std::string out;
    std::vector<std::string> messages;
    *code = PrintSettings(&out, &messages);
    *error = Joined(messages);
    return out;
  }
  /// --set; *error: its lines for standard error (refusals or warnings).
  int Set(const std::vector<std::string>& assignments, std::string* error) {
    std::vector<std::string> messages;
    // RunMain turns the run-time error stop of a failed write into a return code, so the test goes
    // on. The read-only case gets 5 this way, which is neither kExitRefused nor kExitUsage.
    int code = platform::RunMain([&] { return SetSettings(assignments, &messages); });
    *error = Joined(messages);
    return code;
  }
  // Line feeds go between lines and not after the last, so a single message equals its bare text
  // and no messages give an empty string.
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
  }
  /// --print, then --set of every printed line.
  void RoundTrip() {
    // A failed ASSERT leaves this helper but not the test that called it, which still goes on to
    // compare the file.
    int code = -1;
    std::string error;
    std::vector<std::string> lines = Lines(Print(&code, &error));
    ASSERT_EQ(code, 0) << error;
    ASSERT_EQ(Set(lines, &error), 0) << error;
  }
};

// Records as other programs or damage may leave them, each passing the
// checks (so --set has nothing to refuse).
std::vector<std::pair<const char*, std::function<void(ConfigRecord::Bytes&)>>> Damages() {
  // Each entry patches the bytes of a Good() record in place. The patches leave SyslogPath,
  // TextPath and ArchivePath with their values, or the checks would refuse the record before the
  // round trip is tested.
  return {
      {"as Save writes it", [](ConfigRecord::Bytes&) {}},
      {"bytes past every length",
       [](ConfigRecord::Bytes& b) {
         // Pairs of a field's length-byte offset and its capacity. BbsDir holds 11 characters
         // here, so filling starts at byte 12 and ends at byte 79.
         const std::pair<std::size_t, std::size_t> texts[] = {
             {offset::kBbsDir, 79},      {offset::kSyslogPath, 79}, {offset::kTextPath, 79},
             {offset::kArchivePath, 79}, {offset::kPurgeAge, 3},    {offset::kSpeed, 2}};
         for (auto [at, capacity] : texts) {
           for (std::size_t i = at + 1 + b[at]; i <= at + capacity; ++i) {
             // The value depends on the position (byte 12 gets 12 * 7 + 3 = 87), so a leftover
             // that is cleared or moved shows up in the comparison.
             b[i] = static_cast<uint8_t>(i * 7 + 3);
           }
         }
       }},
      {"a length past its field", [](ConfigRecord::Bytes& b) { b[0] = 200; }},
      {"control and Latin-1 bytes in a text",
       [](ConfigRecord::Bytes& b) {
         // Prints as BbsDir.hex=000A0DE93D7F. The NUL and the line feed would break a plain line,
         // and one control byte is enough to put the whole text into hex, the Latin-1 byte and the
         // = included.
         b[0] = 6;
         b[1] = 0;
         b[2] = '\n';
         b[3] = '\r';
         b[4] = 0xE9;
         b[5] = '=';
         b[6] = 0x7F;
       }},
      {"words no button names",
       [](ConfigRecord::Bytes& b) {
         // Both bytes of a word count: LogFormat becomes 9 + 256 = 265, and UserList, whose low
         // byte stays 1, becomes 257. Silent gets 65535, the largest number a word can hold and
         // --set still takes.
         b[offset::kFate] = 7;
         b[offset::kLogFormat] = 9;
         b[offset::kLogFormat + 1] = 1;
         b[offset::kSummary] = 2;
         b[offset::kUserList + 1] = 1;
         b[offset::kSilent] = 0xFF;
         b[offset::kSilent + 1] = 0xFF;
         b[offset::kArchiver] = 5;
       }},
      {"numbers Save would clamp, made by other means",
       [](ConfigRecord::Bytes& b) {
         // 400 is above the bound of 365 and 99 above that of 10. Setting the same text again is
         // no change, so the bounds must not be applied.
         b[offset::kPurgeAge] = 3;
         std::copy_n("400", 3, b.begin() + offset::kPurgeAge + 1);
         b[offset::kSpeed] = 2;
         std::copy_n("99", 2, b.begin() + offset::kSpeed + 1);
       }},
      {"texts that are not numbers",
       [](ConfigRecord::Bytes& b) {
         // The speed gets length 0 while its old "5" stays in the byte behind it. "Speed=" must be
         // taken as the value already there, leaving that byte alone.
         b[offset::kPurgeAge] = 3;
         std::copy_n("a b", 3, b.begin() + offset::kPurgeAge + 1);
         b[offset::kSpeed] = 0;
       }},
      {"ZIP with fate Delete",
       [](ConfigRecord::Bytes& b) {
         // Save would switch the archiver to NONE here. As neither setting changes in the round
         // trip, the pair must stay.
         b[offset::kFate] = kestrel::kFateDelete;
         b[offset::kArchiver] = kestrel::kArchiverZip;
       }},
  };
}

TEST_F(SettingsFileTest, PrintThenSetOfEveryLineChangesNoByte) {
  for (const auto& [name, damage] : Damages()) {
    // The 50 extra bytes show whether the file was written at all: a write cuts it to the record,
    // even when the record's own bytes are the same.
    for (std::size_t tail : {std::size_t{0}, std::size_t{50}}) {
      SCOPED_TRACE(std::string(name) + (tail ? ", a longer file" : ""));
      ConfigRecord::Bytes b = Good().ToBytes();
      damage(b);
      const std::string bytes = std::string(b.begin(), b.end()) + std::string(tail, 'T');
      WriteBytes(bytes);
      RoundTrip();
      EXPECT_EQ(ReadCfg(), bytes);

      // With one more change the file is written: only the speed's two
      // bytes differ, and a longer file is cut to the record.
      std::string error;
      std::vector<std::string> lines = Lines(SettingsText(ConfigRecord::FromBytes(b)));
      // Assignments apply in order, so the printed Speed line first leaves the field as it is and
      // this one then changes it.
      lines.push_back("Speed=6");
      ASSERT_EQ(Set(lines, &error), 0) << error;
      ConfigRecord::Bytes changed = b;
      // Length 1 and the digit are the two bytes that differ. A second character, such as the last
      // 9 of "99", stays where it was.
      changed[offset::kSpeed] = 1;
      changed[offset::kSpeed + 1] = '6';
      EXPECT_EQ(ReadCfg(), std::string(changed.begin(), changed.end()));
    }
  }
}

TEST_F(SettingsFileTest, PrintedLinesCarryEveryValue) {
  // The lines of a damaged record, given to another record, give it the same
  // values; only bytes past the lengths stay the other record's own.
  for (const auto& [name, damage] : Damages()) {
    SCOPED_TRACE(name);
    ConfigRecord::Bytes b = Good().ToBytes();
    damage(b);
    const ConfigRecord source = ConfigRecord::FromBytes(b);
    // With no file, --set starts from the defaults, so nearly every line is a real change. That is
    // why the tidying applies here, while the round trip above leaves the same values alone.
    std::filesystem::remove(CfgPath());
    std::string error;
    ASSERT_EQ(Set(Lines(SettingsText(source)), &error), 0) << error;
    // Must come before the copy into got_bytes, which would run past its end if the file were
    // longer than the record.
    ASSERT_EQ(ReadCfg().size(), 339u);
    ConfigRecord::Bytes got_bytes{};
    std::string got = ReadCfg();
    std::copy(got.begin(), got.end(), got_bytes.begin());
    const ConfigRecord written = ConfigRecord::FromBytes(got_bytes);
    // A length past its field comes back as the field's whole length.
    ConfigRecord expected = source;
    if (expected.BbsDir.RawLength() > 79) expected.BbsDir.SetRawLength(79);
    // From the defaults, fate and archiver both change, so Save's rule holds.
    if (expected.Fate == kestrel::kFateDelete) expected.Archiver = kestrel::kArchiverNone;
    // And so do the numbers' bounds.
    if (expected.PurgeAge.Value() == "400") expected.PurgeAge.Set("365");
    if (expected.Speed.Value() == "99") expected.Speed.Set("10");
    // Compares texts and not bytes, because the bytes past each length come from the defaults here
    // and from the damaged record in source.
    EXPECT_EQ(SettingsText(written), SettingsText(expected));
  }
}

// The change runs on a fresh Good() and the result is compared as bytes. It therefore has to use
// the same Set calls in the same order as the code under test, since a shorter text leaves the end
// of a longer one behind.
struct SetCase {
  const char* name;
  std::vector<std::string> assignments;
  std::function<void(ConfigRecord&)> change;  // what the record then holds
  std::string warnings;                       // on standard error, "\n" between lines
};

TEST_F(SettingsFileTest, SetChangesWhatItIsGivenAsSaveWouldAndWarns) {
  // Good() holds purge age 30, speed 5, fate Separate and archiver ZIP.
  const std::string good = BytesOf(Good());
  // The tail of a warning, put after the setting and its value. The empty purge age takes it from
  // the colon on, because its own message says "is empty" instead.
  const std::string no_purge =
      " is not a number: kestrel reads it as 0, which turns the purge off"
      " (written as given)";
  const std::string no_slice =
      " is not a number: kestrel reads it as 0, which never gives up the"
      " time slice (written as given)";
  // Whether a number warns depends on how kestrel reads its text. "$B" is hexadecimal 11 and so
  // above 10, while " 7" and "+12" read as 7 and 12 without a warning. "7 " and "7d" read as 0:
  // they are written as given, with a warning, whereas a plain 0 is taken as meant.
  const SetCase cases[] = {
      {"a speed", {"Speed=7"}, [](ConfigRecord& c) { c.Speed.Set("7"); }, ""},
      {"a speed above 10",
       {"Speed=15"},
       [](ConfigRecord& c) { c.Speed.Set("10"); },
       "kestconf: Speed=15 is more than 10: written as 10"},
      // The bound is written over what was given, as Save writes it over
      // what was typed.
      {"a speed below 0",
       {"Speed=-1"},
       [](ConfigRecord& c) {
         // Leaves length 1, then "0", then the "1" of "-1". Setting "0" alone would miss that last
         // byte. A speed of 15 needs one call, as "10" covers both of its characters.
         c.Speed.Set("-1");
         c.Speed.Set("0");
       },
       "kestconf: Speed=-1 is less than 0: written as 0, which never gives up the time slice"},
      {"a speed that is no number",
       {"Speed=ab"},
       [](ConfigRecord& c) { c.Speed.Set("ab"); },
       "kestconf: Speed=ab" + no_slice},
      {"a speed in hexadecimal",
       {"Speed=$B"},
       [](ConfigRecord& c) { c.Speed.Set("10"); },
       "kestconf: Speed=$B is more than 10: written as 10"},
      {"a purge age above 365",
       {"PurgeAge=999"},
       [](ConfigRecord& c) { c.PurgeAge.Set("365"); },
       "kestconf: PurgeAge=999 is more than 365: written as 365"},
      {"a purge age of 366",
       {"PurgeAge=366"},
       [](ConfigRecord& c) { c.PurgeAge.Set("365"); },
       "kestconf: PurgeAge=366 is more than 365: written as 365"},
      {"a purge age of 365", {"PurgeAge=365"}, [](ConfigRecord& c) { c.PurgeAge.Set("365"); }, ""},
      {"a purge age below 0",
       {"PurgeAge=-5"},
       [](ConfigRecord& c) {
         // The second character must be the 5 of "-5"; with "0" alone it would still be the 0 of
         // Good()'s "30".
         c.PurgeAge.Set("-5");
         c.PurgeAge.Set("0");
       },
       "kestconf: PurgeAge=-5 is less than 0: written as 0, which turns the purge off"},
      {"a purge age of 0 is meant",
       {"PurgeAge=0"},
       [](ConfigRecord& c) { c.PurgeAge.Set("0"); },
       ""},
      {"a purge age that is no number",
       {"PurgeAge=abc"},
       [](ConfigRecord& c) { c.PurgeAge.Set("abc"); },
       "kestconf: PurgeAge=abc" + no_purge},
      {"a purge age with a unit",
       {"PurgeAge=7d"},
       [](ConfigRecord& c) { c.PurgeAge.Set("7d"); },
       "kestconf: PurgeAge=7d" + no_purge},
      {"a purge age with a trailing blank",
       {"PurgeAge=7 "},
       [](ConfigRecord& c) { c.PurgeAge.Set("7 "); },
       "kestconf: PurgeAge=7 " + no_purge},
      {"a purge age with a leading blank",
       {"PurgeAge= 7"},
       [](ConfigRecord& c) { c.PurgeAge.Set(" 7"); },
       ""},
      {"a signed purge age", {"PurgeAge=+12"}, [](ConfigRecord& c) { c.PurgeAge.Set("+12"); }, ""},
      {"an empty purge age",
       {"PurgeAge="},
       [](ConfigRecord& c) { c.PurgeAge.Set(""); },
       "kestconf: PurgeAge is empty" + no_purge.substr(no_purge.find(':'))},
      {"the same purge age again says nothing", {"PurgeAge=30"}, [](ConfigRecord&) {}, ""},
      {"fate Delete switches ZIP off",
       {"Fate=Delete"},
       [](ConfigRecord& c) {
         // Good() holds ZIP, so the archiver changes although the command names just Fate.
         c.Fate = kestrel::kFateDelete;
         c.Archiver = kestrel::kArchiverNone;
       },
       "kestconf: Archiver=ZIP is written as NONE, since Fate is Delete"},
      {"ZIP with fate Delete stays off",
       {"Fate=Delete", "Archiver=ZIP"},
       [](ConfigRecord& c) {
         // Archiver=ZIP equals the stored value and is no change by itself, but the change of Fate
         // is enough to bring in the rule and its warning.
         c.Fate = kestrel::kFateDelete;
         c.Archiver = kestrel::kArchiverNone;
       },
       "kestconf: Archiver=ZIP is written as NONE, since Fate is Delete"},
      {"fate Delete with NONE changes nothing more",
       {"Archiver=NONE", "Fate=Delete"},
       [](ConfigRecord& c) {
         // The archiver is already NONE when the rule is applied to the finished record, so there
         // is nothing to warn about.
         c.Fate = kestrel::kFateDelete;
         c.Archiver = kestrel::kArchiverNone;
       },
       ""},
      {"one warning per value, in the record's order",
       {"Speed=99", "PurgeAge=x", "Fate=3"},
       [](ConfigRecord& c) {
         // Fate=3 is the number of Delete and has the same effect as the word, the archiver
         // included. The warnings follow the record (PurgeAge, Archiver, Speed), not the order of
         // the arguments.
         c.Speed.Set("10");
         c.PurgeAge.Set("x");
         c.Fate = kestrel::kFateDelete;
         c.Archiver = kestrel::kArchiverNone;
       },
       "kestconf: PurgeAge=x" + no_purge +
           "\nkestconf: Archiver=ZIP is written as NONE, since Fate is Delete\n"
           "kestconf: Speed=99 is more than 10: written as 10"},
      {"names and words are case-blind",
       {"fate=OVER-WRITE", "archiver=none", "SILENT=Off"},
       [](ConfigRecord& c) {
         c.Fate = kestrel::kFateOverwrite;
         c.Archiver = kestrel::kArchiverNone;
         c.Silent = 0;
       },
       ""},
      {"a word with a blank",
       {"LogFormat=Node List"},
       [](ConfigRecord& c) { c.LogFormat = kestrel::kLogNodeList; },
       ""},
      {"words as numbers",
       {"Fate=7", "Summary=2", "UserList=0", "Archiver=0"},
       [](ConfigRecord& c) {
         // Numbers that no button names are stored as given and without a warning; words have no
         // bounds to be brought back to. Archiver=0 is the number form of NONE.
         c.Fate = 7;
         c.Summary = 2;
         c.UserList = 0;
         c.Archiver = 0;
       },
       ""},
      {"a text with blanks and = to the end",
       {"BbsDir= a=b  "},
       [](ConfigRecord& c) { c.BbsDir.Set(" a=b  "); },
       ""},
      {"a 79-character text",
       {"BbsDir=" + std::string(79, 'x')},
       [](ConfigRecord& c) { c.BbsDir.Set(std::string(79, 'x')); },
       ""},
      {"hex", {"BbsDir.hex=410a42"}, [](ConfigRecord& c) { c.BbsDir.Set("A\nB"); }, ""},
      {"hex in a number is escaped in its warning",
       {"PurgeAge.hex=1b5b41"},
       [](ConfigRecord& c) { c.PurgeAge.Set("\x1b[A"); },
       "kestconf: PurgeAge=\\x1b[A" + no_purge},
      {"the last of two wins",
       {"Speed=1", "Speed=2"},
       [](ConfigRecord& c) { c.Speed.Set("2"); },
       ""},
      {"a shorter text keeps the bytes past it",
       {"BbsDir=X"},
       [](ConfigRecord& c) { c.BbsDir.Set("X"); },
       ""},
  };
  // A warning does not make --set fail: each case must return 0 and still write the file.
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(good);
    std::string error;
    EXPECT_EQ(Set(c.assignments, &error), 0) << error;
    EXPECT_EQ(error, c.warnings);
    ConfigRecord expected = Good();
    c.change(expected);
    EXPECT_EQ(ReadCfg(), BytesOf(expected));
  }
}

TEST_F(SettingsFileTest, SetTidiesOnlyWhatItChanges) {
  // Numbers out of bounds and ZIP with Delete, from other means, stay as
  // they are when --set touches other settings; what it changes is tidied.
  ConfigRecord stored = Good();
  // Three values that Save would change, put in the file directly. The first --set touches BbsDir
  // alone, so all three must come through as they are.
  stored.Speed.Set("99");
  stored.PurgeAge.Set("999");
  stored.Fate = kestrel::kFateDelete;
  WriteCfg(stored);
  std::string error;
  ASSERT_EQ(Set({"BbsDir=OTHER"}, &error), 0) << error;
  ConfigRecord expected = stored;
  expected.BbsDir.Set("OTHER");
  EXPECT_EQ(ReadCfg(), BytesOf(expected));
  // Speed=99 is the value already stored, so it is no change and escapes the bound of 10. PurgeAge
  // goes from 999 to 500, which is a change, and 500 is brought down to 365.
  ASSERT_EQ(Set({"Speed=99", "PurgeAge=500"}, &error), 0) << error;
  expected.PurgeAge.Set("365");  // changed from 999, so clamped
  EXPECT_EQ(ReadCfg(), BytesOf(expected));
}

// An empty error means that the case fixes just the exit code and the "kestconf: " at the start,
// not the wording.
struct RefusedCase {
  const char* name;
  std::vector<std::string> assignments;
  int code;
  std::string error;
};

TEST_F(SettingsFileTest, RefusedSetWritesNothingAndSaysEverythingWhy) {
  // The tail makes any write visible: even with an unchanged record the file would shrink to 339
  // bytes.
  const std::string bytes = BytesOf(Good()) + "tail";
  // Q: leads to a directory without SL in it, so for Q:\SL\LOG the message names Q:\SL, the first
  // part that is missing, and then the host path behind the drive.
  MapDrive('Q', "q");
  const std::string here = dir_.path();
  // A SyslogPath that passes becomes the place where the relative paths after it are looked for. A
  // TextPath that passes does not move it: with Good()'s sl/log, ArchivePath=nowhere is still
  // looked for in sl. When SyslogPath fails, the later paths are looked for in the starting
  // directory instead.
  const std::string sl = dir_ / "sl";  // where a path after SYSLOG.DBF's is looked for
  const std::string box1 =
      "kestconf: KESTREL Configuration Error 1: You chose to create a log file but did not "
      "enter a path for the files.  Please enter a valid path for the files.";
  const std::string box2 =
      "kestconf: KESTREL Configuration Error 2: An archiver was selected with a blank path for "
      "the archived files.  Please enter a valid path for the files.";
  // Here a blank path gets the box's line alone. A path that was given but not found gets a second
  // line with its cause, as do those of boxes 7 and 4. Box 4 applies even when the archiver is
  // NONE.
  const std::string box3 =
      "kestconf: KESTREL Configuration Error 3: The path for the SYSLOG.DBF file is either "
      "blank or invalid. Please input a valid path.";
  const std::string box7 =
      "kestconf: KESTREL Configuration Error 7: The path for the log files is invalid.  Please "
      "check it or check the path itself.";
  const std::string box4 =
      "kestconf: KESTREL Configuration Error 4: The path for the archive files is invalid.  "
      "Please check the entry or the path itself.";
  const std::string fate_words =
      "kestconf: Fate is Append, Over-write, Separate, Delete or a number from 0 to 65535, ";
  // The length is checked before the bounds, so Speed=100 is refused where Speed=15 is accepted
  // and written as 10. All assignments are looked at before giving up, and kExitUsage wins over
  // kExitRefused whatever their order. Fate.hex is a usage error because words have no hex form,
  // which makes it an unknown name. Speed=5 beside refused values is fine in itself but is not
  // written either.
  const RefusedCase cases[] = {
      {"an unknown word", {"Fate=Sideways"}, kExitRefused, fate_words + "not \"Sideways\""},
      {"a number past 16 bits",
       {"Silent=65536"},
       kExitRefused,
       "kestconf: Silent is off, on or a number from 0 to 65535, not \"65536\""},
      {"an empty word",
       {"Archiver="},
       kExitRefused,
       "kestconf: Archiver is NONE, ZIP or a number from 0 to 65535, not \"\""},
      {"a signed number", {"Fate=-1"}, kExitRefused, fate_words + "not \"-1\""},
      {"a control byte is shown escaped",
       {"Fate=\x1b[2J"},
       kExitRefused,
       fate_words + "not \"\\x1b[2J\""},
      {"a text too long",
       {"TextPath=" + std::string(80, 'x')},
       kExitRefused,
       "kestconf: TextPath holds at most 79 characters, not 80"},
      {"a speed of three characters",
       {"Speed=100"},
       kExitRefused,
       "kestconf: Speed holds at most 2 characters, not 3"},
      {"odd hex",
       {"BbsDir.hex=414"},
       kExitRefused,
       "kestconf: BbsDir.hex takes two hexadecimal digits per byte, not \"414\""},
      {"no hex",
       {"BbsDir.hex=zz"},
       kExitRefused,
       "kestconf: BbsDir.hex takes two hexadecimal digits per byte, not \"zz\""},
      {"hex of a word", {"Fate.hex=00"}, kExitUsage, ""},
      {"an unknown name", {"Colour=blue"}, kExitUsage, ""},
      {"no =", {"Speed"}, kExitUsage, "kestconf: \"Speed\" is not Name=value"},
      {"every refused value at once",
       {"Speed=5", "Fate=x", "Speed=100"},
       kExitRefused,
       fate_words + "not \"x\"\nkestconf: Speed holds at most 2 characters, not 3"},
      {"a name not understood outranks a value",
       {"Fate=x", "Speed"},
       kExitUsage,
       fate_words + "not \"x\"\nkestconf: \"Speed\" is not Name=value"},
      {"box 2", {"Archiver=ZIP", "ArchivePath="}, kExitRefused, box2},
      {"box 1", {"TextPath="}, kExitRefused, box1},
      {"box 3: the value and where it was looked for",
       {"SyslogPath=nowhere"},
       kExitRefused,
       box3 + "\nkestconf: SyslogPath=nowhere: the directory nowhere does not exist in " + here},
      {"box 3: a missing directory on a drive, and its host path",
       {"SyslogPath=Q:\\SL\\LOG"},
       kExitRefused,
       box3 + "\nkestconf: SyslogPath=Q:\\SL\\LOG: the directory Q:\\SL does not exist in " +
           (dir_ / "q")},
      {"box 3: an unmapped drive",
       {"SyslogPath=R:\\SL"},
       kExitRefused,
       box3 + "\nkestconf: SyslogPath=R:\\SL: drive R: has no mapping: KESTREL_DRIVE_R is not set"},
      {"box 3: a file",
       {"SyslogPath=" + std::string(dir_ / "kestrel.cfg")},
       kExitRefused,
       box3 + "\nkestconf: SyslogPath=" + (dir_ / "kestrel.cfg") + ": " + (dir_ / "kestrel.cfg") +
           " is not a directory"},
      {"box 7, from where SYSLOG.DBF's path left off",
       {"TextPath=nowhere"},
       kExitRefused,
       box7 + "\nkestconf: TextPath=nowhere: the directory nowhere does not exist in " + sl},
      {"box 4",
       {"ArchivePath=nowhere", "Archiver=NONE"},
       kExitRefused,
       box4 + "\nkestconf: ArchivePath=nowhere: the directory nowhere does not exist in " + sl},
      {"every fault at once: 2, 1 and 3",
       {"Archiver=ZIP", "ArchivePath=", "TextPath=", "SyslogPath="},
       kExitRefused,
       box2 + "\n" + box1 + "\n" + box3},
      {"every fault at once: 3, 7 and 4, each from the start",
       {"SyslogPath=R:", "TextPath=a", "ArchivePath=b"},
       kExitRefused,
       box3 + "\nkestconf: SyslogPath=R:: drive R: has no mapping: KESTREL_DRIVE_R is not set\n" +
           box7 + "\nkestconf: TextPath=a: the directory a does not exist in " + here + "\n" +
           box4 + "\nkestconf: ArchivePath=b: the directory b does not exist in " + here},
      {"a control byte in a path is shown escaped",
       {"TextPath.hex=411b42"},
       kExitRefused,
       box7 + "\nkestconf: TextPath=A\\x1bB: the directory A\\x1bB does not exist in " + sl},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(bytes);
    const std::string start = platform::CurrentDir();
    std::string error;
    EXPECT_EQ(Set(c.assignments, &error), c.code);
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
    }
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // text begins with the prefix. It also catches a refusal that says nothing.
    EXPECT_EQ(error.rfind("kestconf: ", 0), 0u) << error;
    EXPECT_EQ(ReadCfg(), bytes);
    // The checks look for later paths from SyslogPath's directory, so the current directory has to
    // be put back even when a check fails.
    EXPECT_EQ(platform::CurrentDir(), start);
  }
}

TEST_F(SettingsFileTest, MissingShortAndReadOnlyFiles) {
  // Without the file both start from the defaults; --print says so.
  int code = -1;
  std::string error;
  // --print does not check the paths: the directories the defaults name are not made until further
  // down.
  EXPECT_EQ(Print(&code, &error), SettingsText(ConfigRecord::Defaults()));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(error,
            "kestconf: there is no kestrel.cfg in " + dir_.path() + "; these are the defaults");
  EXPECT_FALSE(testsupport::FileExists(CfgPath()));
  // The defaults point to C:\SL and two directories below it. Without them behind drive C: the
  // next --set would be refused by the path checks.
  MapDrive('C', "c");
  testsupport::MakeDirs(dir_ / "c/SL/LOG");
  testsupport::MakeDirs(dir_ / "c/SL/ARCHIVES");
  EXPECT_EQ(Set({"Speed=3"}, &error), 0) << error;
  ConfigRecord expected = ConfigRecord::Defaults();
  expected.Speed.Set("3");
  EXPECT_EQ(ReadCfg(), BytesOf(expected));
  // Nothing to change is still written when there was no file.
  std::filesystem::remove(CfgPath());
  // 0 is the default speed, so the record does not change; the missing file alone is the reason to
  // write.
  EXPECT_EQ(Set({"Speed=0"}, &error), 0) << error;
  EXPECT_EQ(ReadCfg(), BytesOf(ConfigRecord::Defaults()));

  // A file shorter than the record: both refuse and leave it.
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{338}}) {
    SCOPED_TRACE(size);
    const std::string shortened = BytesOf(Good()).substr(0, size);
    WriteBytes(shortened);
    const std::string why = "kestconf: kestrel.cfg in " + dir_.path() + " is " +
                            std::to_string(size) +
                            " bytes long, shorter than its record of 339 bytes";
    EXPECT_EQ(Print(&code, &error), "");
    EXPECT_EQ(code, kExitRefused);
    EXPECT_EQ(error, why);
    EXPECT_EQ(Set({"Speed=3"}, &error), kExitRefused);
    EXPECT_EQ(error, why);
    EXPECT_EQ(ReadCfg(), shortened);
  }

  // Read-only: printed, but a change cannot be written (the run-time stop).
  WriteCfg(Good());
  testsupport::SetReadOnly(CfgPath(), true);
  EXPECT_EQ(Print(&code, &error), SettingsText(Good()));
  EXPECT_EQ(code, 0);
  std::string cause;
  {
    // Collects the text of the stop, which does not come through the messages of --set. The block
    // ends the capture before the text is compared.
    platform::StopCauseCapture capture(&cause);
    EXPECT_EQ(Set({"Speed=3"}, &error), 5);
  }
  EXPECT_EQ(cause, "kestconf: kestrel.cfg in " + dir_.path() +
                       " is read-only; the settings were not saved");
  // A read-only file is no obstacle while no byte changes, since nothing is written.
  EXPECT_EQ(Set({"Speed=5"}, &error), 0);  // the value it has: nothing to write
  testsupport::SetReadOnly(CfgPath(), false);

  // Not a file: both refuse, saying what it is instead.
  std::filesystem::remove(CfgPath());
  // A directory in the file's place exists but cannot be read, so it must be refused and not taken
  // for a missing file, which would bring in the defaults.
  testsupport::MakeDirs(CfgPath());
  const std::string not_file =
      "kestconf: kestrel.cfg in " + dir_.path() + " cannot be read: it is a directory";
  EXPECT_EQ(Print(&code, &error), "");
  EXPECT_EQ(code, kExitRefused);
  EXPECT_EQ(error, not_file);
  EXPECT_EQ(Set({"Speed=3"}, &error), kExitRefused);
  EXPECT_EQ(error, not_file);
  // Takes the empty directory away so that a file can be written under the name again, which the
  // listing below expects.
  std::filesystem::remove(CfgPath());
  WriteCfg(Good());
  EXPECT_EQ(ReadCfg(), BytesOf(Good()));
  EXPECT_EQ(testsupport::ListDir(dir_.path()),
            (std::vector<std::string>{"c", "kestrel.cfg", "sl"}));  // no temporary left
}

}  // namespace
}  // namespace kestconf
