// kestrel-mksample DIR: makes a sample BBS tree in DIR for trying kestrel:
// DIR/kestrel.cfg (drive C mapped to DIR), DIR/SL/SYSLOG.DBF with a night of
// activity, and the empty text and archive directories.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run/config.h"
#include "tests/support/activity_gen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrel-mksample DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  fs::path dir = argv[1];
  fs::create_directories(dir / "SL" / "LOG");
  fs::create_directories(dir / "SL" / "ARCHIVES");

  kestrel::ConfigRecord config = kestrel::ConfigRecord::Defaults();
  config.Fate = kestrel::kFateAppend;
  config.Archiver = kestrel::kArchiverZip;
  config.Silent = 0;
  auto bytes = config.ToBytes();
  std::ofstream(dir / "kestrel.cfg", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  testsupport::NightOptions night;
  night.records = 300;
  night.nodes = 4;
  night.users = 20;
  std::string table = testsupport::BuildActivityTable(testsupport::GenerateNight(night));
  std::ofstream(dir / "SL" / "SYSLOG.DBF", std::ios::binary)
      .write(table.data(), static_cast<std::streamsize>(table.size()));
  std::printf("sample BBS written to %s\n", dir.c_str());
  return 0;
}
