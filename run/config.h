#pragma once
// ConfigRecord: the one 339-byte record of kestrel.cfg, shared by kestrel and
// kestconf. Strings are counted strings; words are 16-bit little-endian.

#include <array>
#include <cstdint>

#include "platform/counted_string.h"

namespace kestrel {

using platform::CountedString;

enum Fate : uint16_t { kFateAppend = 0, kFateOverwrite = 1, kFateSeparate = 2, kFateDelete = 3 };
enum LogFormat : uint16_t { kLogStandard = 0, kLogNodeList = 1, kLogMultiFile = 2, kLogNone = 3 };
enum ArchiverKind : uint16_t { kArchiverNone = 0, kArchiverZip = 1 };

struct ConfigRecord {
  static constexpr std::size_t kSize = 339;
  using Bytes = std::array<uint8_t, kSize>;

  CountedString<79> BbsDir;       // offset 0
  CountedString<79> SyslogPath;   // offset 80
  CountedString<79> TextPath;     // offset 160
  CountedString<79> ArchivePath;  // offset 240
  CountedString<3> PurgeAge;      // offset 320
  uint16_t Fate = kFateDelete;    // offset 324
  uint16_t LogFormat = kLogNodeList;
  uint16_t Summary = 1;
  uint16_t UserList = 1;
  uint16_t Archiver = kArchiverNone;
  uint16_t Silent = 1;
  CountedString<2> Speed;  // offset 336

  /// The defaults of a fresh installation.
  static ConfigRecord Defaults();

  static ConfigRecord FromBytes(const Bytes& bytes);
  Bytes ToBytes() const;

  bool operator==(const ConfigRecord&) const = default;
};

/// Byte offsets of the fields in the file.
namespace config_offset {
constexpr std::size_t kBbsDir = 0;
constexpr std::size_t kSyslogPath = 80;
constexpr std::size_t kTextPath = 160;
constexpr std::size_t kArchivePath = 240;
constexpr std::size_t kPurgeAge = 320;
constexpr std::size_t kFate = 324;
constexpr std::size_t kLogFormat = 326;
constexpr std::size_t kSummary = 328;
constexpr std::size_t kUserList = 330;
constexpr std::size_t kArchiver = 332;
constexpr std::size_t kSilent = 334;
constexpr std::size_t kSpeed = 336;
}  // namespace config_offset

}  // namespace kestrel
