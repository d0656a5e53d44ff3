/*
 * Converts the configuration record to Name=value lines and back, so settings can be read and
 * changed as text. One table gives each setting its name, its place in the record and its kind,
 * and both printing and parsing walk that table over the record's raw bytes. PrintSettings loads
 * kestrel.cfg and formats it. SetSettings loads it, applies the assignments to a copy, has that
 * copy checked, tidies the values that changed and only then writes the file. Refusals come back
 * as message lines with an exit code, while a failed write stops the program with a runtime error.
 */
#include "editor/settings_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "editor/boxes.h"
#include "editor/editor_app.h"
#include "editor/fault_causes.h"
#include "editor/validate_save.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/little_endian.h"
#include "platform/program_stop.h"
#include "platform/text.h"

namespace kestconf {
namespace {

using Bytes = kestrel::ConfigRecord::Bytes;
using kestrel::ConfigRecord;
namespace offset = kestrel::config_offset;

// The capacities come from the record's own field types, so the table follows if a field is
// resized.
constexpr std::size_t kPathCapacity = decltype(ConfigRecord::BbsDir)::kCapacity;
constexpr std::size_t kPurgeAgeCapacity = decltype(ConfigRecord::PurgeAge)::kCapacity;
constexpr std::size_t kSpeedCapacity = decltype(ConfigRecord::Speed)::kCapacity;

// The capacity also tells the kind, and the code below branches on it. Above 0, the offset points
// at a length byte with the characters behind it; at 0, it points at a two-byte little-endian
// word.
struct Setting {
  const char* name;
  std::size_t offset;
  std::size_t capacity;              // a text's characters; 0 for a word
  // Entries missing from an initialiser become nullptr, but Fate and LogFormat fill all four, so a
  // loop must stop at the array's end as well as at a null.
  std::array<const char*, 4> words;  // a word's names by value; nullptr past the last
};

// In the record's order, which is the order of the dialog's data.
constexpr Setting kSettings[] = {
    {"BbsDir", offset::kBbsDir, kPathCapacity, {}},
    {"SyslogPath", offset::kSyslogPath, kPathCapacity, {}},
    {"TextPath", offset::kTextPath, kPathCapacity, {}},
    {"ArchivePath", offset::kArchivePath, kPathCapacity, {}},
    {"PurgeAge", offset::kPurgeAge, kPurgeAgeCapacity, {}},
    {"Fate", offset::kFate, 0, {"Append", "Over-write", "Separate", "Delete"}},
    {"LogFormat", offset::kLogFormat, 0, {"Standard", "Node List", "Multi-file", "None"}},
    {"Summary", offset::kSummary, 0, {"off", "on"}},
    {"UserList", offset::kUserList, 0, {"off", "on"}},
    {"Archiver", offset::kArchiver, 0, {"NONE", "ZIP"}},
    {"Silent", offset::kSilent, 0, {"off", "on"}},
    {"Speed", offset::kSpeed, kSpeedCapacity, {}},
};

// Added to a text setting's name, this marks the value as hexadecimal pairs: BbsDir.hex=410A means
// the bytes 0x41 and 0x0A.
constexpr std::string_view kHexSuffix = ".hex";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Folds ASCII letters only, whatever the locale; bytes past ASCII have to match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

/// A text's significant bytes: the length byte, at most the capacity.
std::string TextOf(const Setting& s, const Bytes& b) {
  // A damaged length byte can say up to 255; without the limit the text would run on into the
  // fields that follow.
  std::size_t length = std::min<std::size_t>(b[s.offset], s.capacity);
  return std::string(reinterpret_cast<const char*>(&b[s.offset + 1]), length);
}

uint16_t WordOf(const Setting& s, const Bytes& b) { return platform::LoadLe16(&b[s.offset]); }

// Finds texts that can't be printed as they are, since a newline inside a value would split its
// line in two. The cast to unsigned matters: where char is signed, 0xE9 would be negative and pass
// for a control byte.
bool HasControlByte(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An empty string decodes to an empty text. On false, *bytes may hold the pairs decoded before the
// bad one, so the caller must not use it.
bool DecodeHex(std::string_view hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = HexValue(hex[i]);
    int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

std::string WordChoices(const Setting& s) {
  std::string list;
  for (const char* word : s.words) {
    if (word == nullptr) break;
    list += std::string(list.empty() ? "" : ", ") + word;
  }
  return list;
}

/// A word's value from a button's name (case-blind) or a number 0..65535.
bool ParseWord(const Setting& s, std::string_view text, uint16_t* value) {
  // Names are tried before digits.
  for (std::size_t i = 0; i < s.words.size() && s.words[i] != nullptr; ++i) {
    if (SameBlind(text, s.words[i])) {
      *value = static_cast<uint16_t>(i);
      return true;
    }
  }
  // Five digits keep n at 99999 or less, so the sum can't overflow before the range test. 65536
  // passes here and fails below; 00007 is taken as 7, but 000007 is refused for its length.
  if (text.empty() || text.size() > 5) return false;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFF) return false;
  *value = static_cast<uint16_t>(n);
  return true;
}

int SetText(const Setting& s, std::string_view text, Bytes* b, std::string* error) {
  // Too long a text is refused, not cut. This test also keeps the copy at the end inside the
  // field.
  if (text.size() > s.capacity) {
    *error = "kestconf: " + std::string(s.name) + " holds at most " + std::to_string(s.capacity) +
             " characters, not " + std::to_string(text.size());
    return kExitRefused;
  }
  // The same text again leaves the field as it is, so a damaged length byte
  // read and given back unchanged survives (as the dialog keeps it).
  if (text == TextOf(s, *b)) return 0;
  (*b)[s.offset] = static_cast<uint8_t>(text.size());
  // Bytes past the new length keep what they held, as in the dialog.
  std::copy(text.begin(), text.end(), b->begin() + static_cast<std::ptrdiff_t>(s.offset + 1));
  return 0;
}

/// Reads the record of kestrel.cfg. *exists tells whether there is a file;
/// when there is none the record is the defaults and 0 is returned.
int LoadRecord(Bytes* bytes, bool* exists, std::string* error) {
  const kestrel::ConfigFileRead read =
      kestrel::ReadConfigFile(bytes, platform::OpenMode::kReadOnly);
  // Only a missing file stands for the defaults. Any other failure to open is refused, so
  // SetSettings can't replace settings it was unable to read.
  if (read.open_error == platform::kFileNotFound) {
    *exists = false;
    *bytes = kestrel::ConfigRecord::Defaults().ToBytes();
    return 0;
  }
  *exists = true;
  const std::string file = "kestconf: " + std::string(kConfigFileName) + " in " + HereText();
  if (!read.Opened()) {
    std::string why = ConfigFileProblem(read.open_error, false);
    if (why.rfind("cannot be opened", 0) != 0) why = "cannot be read: it " + why;
    *error = file + " " + why;
    return kExitRefused;
  }
  if (read.read_error != 0) {
    *error = file + " cannot be read (DOS error " + std::to_string(read.read_error) + ")";
    return kExitRefused;
  }
  // A longer file is accepted and only its leading record is used.
  if (read.length < bytes->size()) {
    *error = file + " is " + std::to_string(read.length) +
             " bytes long, shorter than its record of " + std::to_string(bytes->size()) + " bytes";
    return kExitRefused;
  }
  return 0;
}

/// What --set says of a number text it was given: what Save's tidying made
/// of it, or, for a text that is no number, what kestrel will read it as.
template <std::size_t N>
void WarnNumber(const char* name, const platform::CountedString<N>& given,
                const platform::CountedString<N>& written, int high, const char* zero_means,
                std::vector<std::string>* messages) {
  const std::string shown = "kestconf: " + std::string(name) + "=" + Escaped(given.Value());
  int16_t value = 0;
  // A text that is no number gets its own message, and the comparison with the tidied text is
  // skipped.
  if (!platform::ParseNumber(given.Value(), &value)) {
    const std::string what =
        given.Empty() ? "kestconf: " + std::string(name) + " is empty" : shown + " is not a number";
    messages->push_back(what + ": kestrel reads it as 0, which " + zero_means +
                        " (written as given)");
    return;
  }
  if (written == given) return;
  // For PurgeAge=400 and a high of 365 the line says "more than 365", then gives the tidied text.
  std::string line =
      shown + " is " +
      (value > high ? "more than " + std::to_string(high) : std::string("less than 0")) +
      ": written as " + Escaped(written.Value());
  // What 0 does is added only when the text to be written reads as 0.
  if (platform::TextToNumber(written.Value()) == 0) line += std::string(", which ") + zero_means;
  messages->push_back(line);
}

// The fallback only gives the function something to return: the offsets passed in this code,
// kArchiver and kFate, are both in the table.
const Setting& SettingAt(std::size_t at) {
  for (const Setting& s : kSettings) {
    if (s.offset == at) return s;
  }
  return kSettings[0];
}

// A value without a name is shown as its number: Archiver 2 meets a null entry and 7 lies past the
// array. ParseWord accepts such numbers, so the printed line can be given back.
std::string WordName(const Setting& s, uint16_t value) {
  const char* word = value < s.words.size() ? s.words[value] : nullptr;
  return word != nullptr ? std::string(word) : std::to_string(value);
}

}  // namespace

std::vector<std::string> SettingNames() {
  std::vector<std::string> names;
  for (const Setting& s : kSettings) names.emplace_back(s.name);
  return names;
}

// Each line is in a form ApplySetting accepts, with .hex where a text holds control bytes.
std::string SettingsText(const kestrel::ConfigRecord& record) {
  const Bytes b = record.ToBytes();
  std::string out;
  for (const Setting& s : kSettings) {
    out += s.name;
    if (s.capacity > 0) {
      std::string text = TextOf(s, b);
      if (HasControlByte(text)) {
        out += std::string(kHexSuffix) + "=";
        for (char c : text) {
          unsigned char u = static_cast<unsigned char>(c);
          // Always two digits, high half first, as DecodeHex expects: a newline byte becomes 0A.
          out += kHexDigits[u >> 4];
          out += kHexDigits[u & 0x0F];
        }
      } else {
        out += "=" + text;
      }
    } else {
      uint16_t value = WordOf(s, b);
      out += "=" + WordName(s, value);
    }
    out += '\n';
  }
  return out;
}

// Returns kExitUsage for a form or name not understood and kExitRefused for a bad value. The work
// is done on a copy of the bytes, so *record is unchanged unless 0 is returned.
int ApplySetting(std::string_view assignment, kestrel::ConfigRecord* record, std::string* error) {
  // The first equals sign splits the assignment, so a text value may contain others.
  std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) {
    *error = "kestconf: \"" + Escaped(assignment) + "\" is not Name=value";
    return kExitUsage;
  }
  std::string_view name = assignment.substr(0, equals);
  std::string_view value = assignment.substr(equals + 1);
  bool hex = false;
  const Setting* found = nullptr;
  for (const Setting& s : kSettings) {
    if (SameBlind(name, s.name)) found = &s;
    // The length test must come first: it keeps the subtractions below from wrapping round.
    // BbsDir.hex passes with 10 = 6 + 4. Words have no hexadecimal form, so Fate.hex is an unknown
    // name.
    if (s.capacity > 0 && name.size() == std::string_view(s.name).size() + kHexSuffix.size() &&
        SameBlind(name.substr(0, name.size() - kHexSuffix.size()), s.name) &&
        SameBlind(name.substr(name.size() - kHexSuffix.size()), kHexSuffix)) {
      found = &s;
      hex = true;
    }
  }
  if (found == nullptr) {
    std::string names;
    for (const std::string& n : SettingNames()) names += (names.empty() ? "" : ", ") + n;
    *error =
        "kestconf: there is no setting \"" + Escaped(name) + "\" (the settings: " + names + ")";
    return kExitUsage;
  }
  const Setting& s = *found;
  Bytes b = record->ToBytes();
  if (s.capacity > 0) {
    std::string text(value);
    if (hex && !DecodeHex(value, &text)) {
      *error = "kestconf: " + Escaped(name) + " takes two hexadecimal digits per byte, not \"" +
               Escaped(value) + "\"";
      return kExitRefused;
    }
    if (int code = SetText(s, text, &b, error)) return code;
  } else {
    uint16_t word = 0;
    if (!ParseWord(s, value, &word)) {
      *error = "kestconf: " + std::string(s.name) + " is " + WordChoices(s) +
               " or a number from 0 to 65535, not \"" + Escaped(value) + "\"";
      return kExitRefused;
    }
    // Low byte first, as WordOf reads it: 258, or 0x0102, is stored as 02 01.
    b[s.offset] = static_cast<uint8_t>(word & 0xFF);
    b[s.offset + 1] = static_cast<uint8_t>(word >> 8);
  }
  *record = kestrel::ConfigRecord::FromBytes(b);
  return 0;
}

// *out is set only on success. A missing file counts as success: the defaults are printed and a
// message says so.
int PrintSettings(std::string* out, std::vector<std::string>* messages) {
  Bytes bytes{};
  bool exists = false;
  std::string error;
  if (int code = LoadRecord(&bytes, &exists, &error)) {
    messages->push_back(error);
    return code;
  }
  if (!exists) {
    messages->push_back("kestconf: there is no " + std::string(kConfigFileName) + " in " +
                        HereText() + "; these are the defaults");
  }
  *out = SettingsText(kestrel::ConfigRecord::FromBytes(bytes));
  return 0;
}

int SetSettings(const std::vector<std::string>& assignments, std::vector<std::string>* messages) {
  Bytes bytes{};
  bool exists = false;
  std::string error;
  if (int code = LoadRecord(&bytes, &exists, &error)) {
    messages->push_back(error);
    return code;
  }
  // Kept to tell which values this call changes; the tidying below depends on it.
  const kestrel::ConfigRecord before = kestrel::ConfigRecord::FromBytes(bytes);
  kestrel::ConfigRecord c = before;
  // Every assignment is tried, so one run names all that are refused; a
  // name or form not understood outranks a value refused.
  int refused = 0;
  for (const std::string& assignment : assignments) {
    if (int code = ApplySetting(assignment, &c, &error)) {
      messages->push_back(error);
      // The larger code wins, so the ranking holds only while kExitUsage is numerically above
      // kExitRefused.
      refused = std::max(refused, code);
    }
  }
  if (refused != 0) return refused;
  // The check sees the values as assigned, before tidying. Each fault gives its error line, and a
  // second line when both a setting and a reason are known.
  const int fault = CheckConfig(
      c,
      [&](int n, const FaultCause& cause) {
        messages->push_back("kestconf: " + ConfigErrorLine(n));
        if (cause.setting != nullptr && !cause.why.empty()) {
          messages->push_back("kestconf: " + std::string(cause.setting) + "=" + cause.value + ": " +
                              cause.why);
        }
      },
      CheckMode::kEveryFault);
  if (fault != 0) return kExitRefused;

  // Save's tidying, applied to what this call changes: a value stored by
  // other means (a speed of 99) and given back as it is stays as it is. The
  // warnings come in the record's order.
  kestrel::ConfigRecord tidied = c;
  // Tidying works on a copy, so that each field can be taken over, or left, by itself.
  TidyConfig(&tidied);
  if (!(c.PurgeAge == before.PurgeAge)) {
    WarnNumber("PurgeAge", c.PurgeAge, tidied.PurgeAge, 365, "turns the purge off", messages);
    c.PurgeAge = tidied.PurgeAge;
  }
  // Fate is compared too, because a new Fate alone can make tidying change an Archiver that this
  // call never named.
  if ((c.Fate != before.Fate || c.Archiver != before.Archiver) && c.Archiver != tidied.Archiver) {
    const Setting& archiver = SettingAt(offset::kArchiver);
    messages->push_back("kestconf: Archiver=" + WordName(archiver, c.Archiver) + " is written as " +
                        WordName(archiver, tidied.Archiver) + ", since Fate is " +
                        WordName(SettingAt(offset::kFate), c.Fate));
    c.Archiver = tidied.Archiver;
  }
  if (!(c.Speed == before.Speed)) {
    WarnNumber("Speed", c.Speed, tidied.Speed, 10, "never gives up the time slice", messages);
    c.Speed = tidied.Speed;
  }

  // With no file yet, the test below fails even if nothing differs from the defaults, so the file
  // is created.
  const Bytes after = c.ToBytes();
  // Nothing changed: the file stays as it is, a longer one included.
  if (exists && after == bytes) return 0;
  const std::string text(after.begin(), after.end());
  // Unlike the refusals above, a failed write returns no code; its cause is set before the stop so
  // that it is there when the program ends.
  if (int err = platform::WriteWholeFile(kConfigFileName, text)) {
    platform::SetStopCause(CannotWriteLine(err));
    platform::RuntimeErrorStop(err);
  }
  return 0;
}

}  // namespace kestconf
