#include "run/config.h"

#include "platform/little_endian.h"

namespace kestrel {
namespace {

uint16_t LoadWord(const uint8_t* p) { return platform::LoadLe16(p); }

void StoreWord(uint8_t* p, uint16_t value) { platform::StoreLe16(p, value); }

}  // namespace

ConfigRecord ConfigRecord::Defaults() {
  ConfigRecord c;
  c.BbsDir.Set("C:\\SL");
  c.SyslogPath.Set("C:\\SL");
  c.TextPath.Set("C:\\SL\\LOG");
  c.ArchivePath.Set("C:\\SL\\ARCHIVES");
  c.PurgeAge.Set("7");
  c.Fate = kFateDelete;
  c.LogFormat = kLogNodeList;
  c.Summary = 1;
  c.UserList = 1;
  c.Archiver = kArchiverNone;
  c.Silent = 1;
  c.Speed.Set("0");
  return c;
}

ConfigRecord ConfigRecord::FromBytes(const Bytes& b) {
  using namespace config_offset;
  ConfigRecord c;
  c.BbsDir.Load(&b[kBbsDir]);
  c.SyslogPath.Load(&b[kSyslogPath]);
  c.TextPath.Load(&b[kTextPath]);
  c.ArchivePath.Load(&b[kArchivePath]);
  c.PurgeAge.Load(&b[kPurgeAge]);
  c.Fate = LoadWord(&b[kFate]);
  c.LogFormat = LoadWord(&b[kLogFormat]);
  c.Summary = LoadWord(&b[kSummary]);
  c.UserList = LoadWord(&b[kUserList]);
  c.Archiver = LoadWord(&b[kArchiver]);
  c.Silent = LoadWord(&b[kSilent]);
  c.Speed.Load(&b[kSpeed]);
  return c;
}

ConfigRecord::Bytes ConfigRecord::ToBytes() const {
  using namespace config_offset;
  // Zeroed first, so any byte that no Store touches has a fixed value in the file.
  Bytes b{};
  BbsDir.Store(&b[kBbsDir]);
  SyslogPath.Store(&b[kSyslogPath]);
  TextPath.Store(&b[kTextPath]);
  ArchivePath.Store(&b[kArchivePath]);
  PurgeAge.Store(&b[kPurgeAge]);
  StoreWord(&b[kFate], Fate);
  StoreWord(&b[kLogFormat], LogFormat);
  StoreWord(&b[kSummary], Summary);
  StoreWord(&b[kUserList], UserList);
  StoreWord(&b[kArchiver], Archiver);
  StoreWord(&b[kSilent], Silent);
  Speed.Store(&b[kSpeed]);
  return b;
}

}  // namespace kestrel
