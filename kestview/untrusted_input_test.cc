// Hostile input, replayed as the fuzz target (kestview_fuzz.cc) takes it:
// tables and zips cut short, with bytes changed here and there, with
// header words at their limits. Whatever comes in, a page comes out; a
// crash, a leak or undefined behaviour shows under the sanitizers.
#include "kestview/untrusted_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kestview/test_zips.h"
#include "tests/support/activity_gen.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/test_env.h"

namespace kestview {
namespace {

std::vector<std::string> Seeds() {
  testsupport::NightOptions o;
  o.records = 40;
  const std::string table = testsupport::BuildActivityTable(testsupport::GenerateNight(o));
  testsupport::TempDir dir;
  WriteZip(dir / "a.zip", {{"a.log", table}, {"b.log", table.substr(0, 700)}});
  return {table, testsupport::ReadFile(dir / "a.zip"), testsupport::BuildActivityTable({})};
}

TEST(UntrustedInput, AGoodTableAndAGoodZip) {
  const std::vector<std::string> seeds = Seeds();
  UntrustedResult t = ReadUntrusted(seeds[0]);
  EXPECT_EQ(t.tables, 1);
  EXPECT_EQ(t.skipped, 0);
  EXPECT_NE(t.page.find("</html>"), std::string::npos);
  UntrustedResult z = ReadUntrusted(seeds[1]);
  EXPECT_EQ(z.tables, 2) << "the member cut short is a table of fewer records";
  EXPECT_EQ(z.skipped, 0);
}

TEST(UntrustedInput, DamagedBytesNeverCrash) {
  const std::vector<std::string> seeds = Seeds();
  std::mt19937 rng(2024);
  auto pick = [&rng](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 1500; ++round) {
    std::string bytes = seeds[pick(seeds.size())];
    switch (pick(5)) {
      case 0:
        bytes.resize(pick(bytes.size() + 1));
        break;
      case 1:
        for (std::size_t k = 1 + pick(8); k > 0 && !bytes.empty(); --k)
          bytes[pick(bytes.size())] = static_cast<char>(rng());
        break;
      case 2: {
        // A header word at a limit: header length, record length.
        static const uint16_t kWords[] = {0,   1,    31,   32,     33,     127,   128,
                                          129, 4096, 4097, 0x7FFF, 0x8000, 0xFFFF};
        const std::size_t at = 8 + 2 * pick(2);
        const uint16_t w = kWords[pick(sizeof kWords / sizeof kWords[0])];
        if (bytes.size() > at + 1) {
          bytes[at] = static_cast<char>(w & 0xFF);
          bytes[at + 1] = static_cast<char>(w >> 8);
        }
        break;
      }
      case 3:
        bytes.insert(pick(bytes.size() + 1), std::string(1 + pick(300), static_cast<char>(rng())));
        break;
      default:
        bytes.erase(pick(bytes.size() + 1), pick(200));
        break;
    }
    UntrustedResult r = ReadUntrusted(bytes);
    ASSERT_GE(r.tables + r.skipped, 1) << "round " << round;
    ASSERT_NE(r.page.find("</html>"), std::string::npos) << "round " << round;
  }
}

}  // namespace
}  // namespace kestview
