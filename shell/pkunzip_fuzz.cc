// libFuzzer target for pkunzip's reading of a zip: the input is an archive,
// read from memory as pkunzip reads its file, and its members are walked
// and extracted as `pkunzip -o` does, into a scratch directory. Afterwards
// the scratch tree holds nothing but regular files in that directory, each
// named as a member's base name (so no temporary is left either). Writes are
// limited to 8 MiB a file, so that the free-space check refuses larger
// members at once. Built and run by scripts/fuzz.sh.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_size_limit.h"
#include "shell/zip_support.h"
#include "shell/zip_tools.h"
#include "tests/support/fuzz_support.h"

namespace {

using testsupport::Check;

namespace fs = std::filesystem;

const fs::path& Scratch() { return testsupport::FuzzScratch("zip", {"out"}); }

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  Check(d != nullptr);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static platform::FileSizeLimit limit(8 << 20);
  const std::string root = Scratch().string();
  const std::string out = (Scratch() / "out").string();

  shell::ArchiveBytes bytes;
  bytes.size = size;
  bytes.read = [data, size](uint64_t offset, void* out, std::size_t n) {
    Check(offset <= size && n <= size - offset);
    std::memcpy(out, data + offset, n);
    return true;
  };
  const int exit_code = shell::ExtractArchive("fuzz.zip", bytes, out, /*overwrite=*/true);
  Check(exit_code == 0 || exit_code == 1);

  // The base names of the members, as libzip lists them without its checks.
  std::vector<std::string> members;
  int zip_error = 0;
  if (zip_t* za = shell::OpenArchiveOn(bytes, ZIP_RDONLY, &zip_error)) {
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
      const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (name != nullptr) members.push_back(std::string(platform::BaseName(name)));
    }
    zip_discard(za);
  }

  Check(Entries(root) == std::vector<std::string>{"out"});
  for (const std::string& name : Entries(out)) {
    const std::string path = out + "/" + name;
    struct stat st;
    Check(::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    bool a_member = false;
    for (const std::string& m : members)
      a_member = a_member || platform::SameNameIgnoringCase(m, name);
    Check(a_member);
    Check(::unlink(path.c_str()) == 0);
  }
  return 0;
}
