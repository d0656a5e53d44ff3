// The night's I/O floor: the durable I/O a whole night must do on its table
// and nothing else, for bench/run.sh to time against the night itself:
//   nightfloor SYSLOG TEXTDIR ARCHIVEDIR REPORT_BYTES [REPORT_FILES]
// 1. SYSLOG is copied to TEXTDIR/tempsys.dbf (forced to the disk, directory
//    flushed), as the night takes its working copy;
// 2. SYSLOG is deleted (directory flushed);
// 3. the working copy is copied to ARCHIVEDIR/oldsys.dbf (forced to the
//    disk, directory flushed), as the night appends it to an empty archive;
// 4. REPORT_BYTES bytes are written into TEXTDIR in large blocks, each
//    file forced to the disk as it is closed and the directory flushed once,
//    as the night writes its reports before it deletes the working copy;
// 5. the working copy is deleted (directory flushed).
// The report bytes are spread over as many files as the night made
// (REPORT_FILES, floor000.txt ...; 1 by default), so the floor also pays
// for creating and closing the same number of files. The caller puts
// SYSLOG back, and removes the files of the run before, between runs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;

int Fail(const std::string& what, int err) {
  std::fprintf(stderr, "nightfloor: %s (DOS error %d)\n", what.c_str(), err);
  return 1;
}

// One block of report-like text: lines of 78 characters and CR LF.
std::string ReportBlock() {
  static const std::string kLine =
      "05-03-09 12:34  CALLER 000123               Node  17  Read mail in MAIN   \r\n";
  std::string block;
  block.reserve(kBlockBytes);
  while (block.size() < kBlockBytes) block += kLine;
  block.resize(kBlockBytes);
  return block;
}

int WriteReport(const std::string& name, int64_t bytes, const std::string& block) {
  platform::DosFile out;
  int err = out.Open(name, platform::OpenMode::kCreate);
  if (err != platform::kOk) return Fail("cannot create " + name, err);
  while (bytes > 0) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<int64_t>(bytes, static_cast<int64_t>(block.size())));
    if ((err = out.Write(block.data(), n)) != platform::kOk)
      return Fail("cannot write " + name, err);
    bytes -= static_cast<int64_t>(n);
  }
  if ((err = out.Flush()) != platform::kOk) return Fail("cannot flush " + name, err);
  if ((err = out.Close()) != platform::kOk) return Fail("cannot close " + name, err);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: nightfloor SYSLOG TEXTDIR ARCHIVEDIR REPORT_BYTES [REPORT_FILES]\n");
    return 2;
  }
  const std::string syslog = argv[1];
  const std::string text_dir = argv[2];
  const std::string archive_dir = argv[3];
  const int64_t report_bytes = std::atoll(argv[4]);
  const int report_files = argc > 5 ? std::atoi(argv[5]) : 1;
  if (report_bytes < 0 || report_files < 1 || report_files > 999) return 2;
  const std::string working_copy = text_dir + "/tempsys.dbf";
  const std::string archive = archive_dir + "/oldsys.dbf";

  int err = platform::CopyFile(syslog, working_copy);
  if (err != platform::kOk) return Fail("cannot copy " + syslog + " to " + working_copy, err);
  if ((err = platform::DeleteFile(syslog)) != platform::kOk)
    return Fail("cannot delete " + syslog, err);
  if ((err = platform::CopyFile(working_copy, archive)) != platform::kOk) {
    return Fail("cannot copy " + working_copy + " to " + archive, err);
  }

  const std::string block = ReportBlock();
  const int64_t share = report_bytes / report_files;
  for (int k = 0; k < report_files; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/floor%03d.txt", k);
    const int64_t bytes = k + 1 < report_files ? share : report_bytes - share * (report_files - 1);
    if (WriteReport(text_dir + name, bytes, block) != 0) return 1;
  }
  if ((err = platform::FlushDirectoryOf(text_dir + "/floor000.txt")) != platform::kOk) {
    return Fail("cannot flush " + text_dir, err);
  }

  if ((err = platform::DeleteFile(working_copy)) != platform::kOk)
    return Fail("cannot delete " + working_copy, err);
  return 0;
}
