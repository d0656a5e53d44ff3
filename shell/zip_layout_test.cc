// pkunzip on archives whose members are written with data descriptors, as
// streaming writers make them, built byte by byte here: every layout that
// Info-ZIP's unzip -t passes is extracted, and one whose local headers or
// extents contradict the central directory is refused whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/zip_tools.h"
#include "tests/support/test_env.h"

namespace {

using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// Zip numbers are stored low byte first. Higher bits of v are dropped here, and the wider writers
// build on this one, low half first.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// How the CRC and sizes follow the data: not at all, after a signature, without that signature, or
// after a signature with 8-byte sizes. All but kNone set the descriptor flag in both headers.
enum class Descriptor { kNone, kSigned, kUnsigned, kZip64 };

/// A stored member and how its local header and data descriptor are
/// written; the central directory always gives the true CRC and sizes.
struct Member {
  std::string name;
  std::string data;
  Descriptor descriptor = Descriptor::kSigned;
  /// Which of CRC, packed and unpacked size the local header gives (the
  /// others are 0); without a descriptor it gives all three.
  std::array<bool, 3> local_gives{false, false, false};
  std::optional<std::string> local_name;      // another name in the local header
  // Has no effect with kZip64, whose local sizes are written saturated.
  std::optional<uint32_t> local_unpacked;     // another size in the local header
  std::optional<uint32_t> central_crc;        // another CRC in the central entry
  // This member's own header and data are still written, but no longer pointed at by its entry.
  std::optional<std::size_t> same_header_as;  // the central entry points at this member's header
};

Member Make(std::string name, std::string data, Descriptor descriptor = Descriptor::kSigned,
            std::array<bool, 3> local_gives = {false, false, false}) {
  Member m;
  m.name = std::move(name);
  m.data = std::move(data);
  m.descriptor = descriptor;
  m.local_gives = local_gives;
  return m;
}

// Writes all local headers with their data first, noting where each starts, then the central
// directory that needs those offsets, then the end record. Members are stored, so the packed and
// the unpacked size are the same number.
std::string BuildZip(const std::vector<Member>& members) {
  std::string out, directory;
  std::vector<uint32_t> offsets;
  for (const Member& m : members) {
    const uint32_t crc = shell::Crc32(0, m.data.data(), m.data.size());
    const auto size = static_cast<uint32_t>(m.data.size());
    const bool deferred = m.descriptor != Descriptor::kNone;
    const bool zip64 = m.descriptor == Descriptor::kZip64;
    // Fields are numbered as in local_gives: 0 is the CRC, 1 the packed and 2 the unpacked size.
    const auto gives = [&](int field, uint32_t value) {
      return !deferred || m.local_gives[field] ? value : 0;
    };
    const std::string local_name = m.local_name.value_or(m.name);
    // For example, oldsys.dbf with a signed descriptor takes 30 + 10 + 301 + 16 = 357 bytes, so a
    // member after it starts at 357.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    Put32(out, 0x04034b50);
    Put16(out, zip64 ? 45 : 20);
    // 8 is bit 3, which tells a reader to expect a data descriptor.
    Put16(out, deferred ? 8 : 0);
    Put16(out, 0);       // stored
    Put16(out, 0x6000);  // 12:00:00
    Put16(out, 0x3269);  // 2005-03-09
    Put32(out, gives(0, crc));
    // Saturated sizes send the reader to the zip64 field written after the name.
    Put32(out, zip64 ? 0xFFFFFFFFu : gives(1, size));
    Put32(out, zip64 ? 0xFFFFFFFFu : m.local_unpacked.value_or(gives(2, size)));
    Put16(out, static_cast<uint32_t>(local_name.size()));
    // An id and a size of 2 bytes each and two 8-byte values make 20.
    Put16(out, zip64 ? 20 : 0);
    out += local_name;
    if (zip64) {  // both sizes, not yet known
      Put16(out, 0x0001);
      Put16(out, 16);
      Put64(out, 0);
      Put64(out, 0);
    }
    out += m.data;
    // The signature is optional in practice, so readers have to cope with both forms. With it a
    // descriptor is 16 bytes long, or 24 in the zip64 form; without it, 12.
    if (m.descriptor != Descriptor::kUnsigned && deferred) Put32(out, 0x08074b50);
    if (deferred) {
      Put32(out, crc);
      if (zip64) {
        Put64(out, size);
        Put64(out, size);
      } else {
        Put32(out, size);
        Put32(out, size);
      }
    }
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    const uint32_t crc = shell::Crc32(0, m.data.data(), m.data.size());
    Put32(directory, 0x02014b50);
    Put16(directory, 0x0300 | 45);  // made on Unix
    Put16(directory, m.descriptor == Descriptor::kZip64 ? 45 : 20);
    Put16(directory, m.descriptor != Descriptor::kNone ? 8 : 0);
    Put16(directory, 0);
    Put16(directory, 0x6000);
    Put16(directory, 0x3269);
    Put32(directory, m.central_crc.value_or(crc));
    // The sizes fit in 32 bits, so even a zip64 member needs no zip64 field in its central entry.
    Put32(directory, static_cast<uint32_t>(m.data.size()));
    Put32(directory, static_cast<uint32_t>(m.data.size()));
    Put16(directory, static_cast<uint32_t>(m.name.size()));
    Put16(directory, 0);  // extra
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    // The upper half holds the Unix mode, here a regular file with permissions 0644.
    Put32(directory, 0100644u << 16);
    Put32(directory, offsets[m.same_header_as.value_or(i)]);
    directory += m.name;
  }
  // Taken before the directory is appended, while out still ends where the directory will start.
  const auto directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // The count stands twice: entries on this disk and entries in all, the same for an archive in
  // one piece.
  Put16(out, static_cast<uint32_t>(members.size()));
  Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directory_offset);
  // With an empty comment the end record is exactly 22 bytes, the shortest tail FindDirectory
  // accepts.
  Put16(out, 0);
  return out;
}

// Info-ZIP reads every member and checks its CRC without writing files; exit code 0 means that it
// passed. Both table tests use it as the yardstick for pkunzip's verdict.
RunResult UnzipTest(const std::string& zip) {
  return testsupport::Run("/usr/bin/unzip", {"-t", zip});
}

/// pkunzip -o ZIP C:\OUT with drive C mapped to `dir`.
RunResult Pkunzip(const TempDir& dir) {
  RunOptions options;
  options.cwd = dir.path();
  options.env["KESTREL_DRIVE_C"] = dir.path();
  return testsupport::Run("pkunzip", {"-o", "C:\\TEST.ZIP", "C:\\OUT"}, options);
}

// 301 bytes, so its length needs both low bytes of a size field. The last byte is 0x1a, the DOS
// end-of-text mark, which has to come out as plain data.
const std::string kTable = std::string(300, 'r') + "\x1a";
const std::string kNotes = "notes of the night\n";

TEST(PkunzipLayout, ExtractsEveryMemberWrittenWithADataDescriptor) {
  struct Case {
    const char* title;
    std::vector<Member> members;
  };
  // The local header claims 7 bytes for a member of 301. The descriptor flag makes that harmless:
  // CheckLocalHeader skips the local values and the central size counts.
  const Member guessed = [] {
    Member m = Make("oldsys.dbf", kTable);
    m.local_unpacked = 7;
    return m;
  }();
  const Case cases[] = {
      {"signed descriptors, nothing in the local headers (Java, Go, Python)",
       {Make("oldsys.dbf", kTable), Make("notes.txt", kNotes)}},
      {"descriptors without their signature",
       {Make("oldsys.dbf", kTable, Descriptor::kUnsigned),
        Make("notes.txt", kNotes, Descriptor::kUnsigned)}},
      {"the unpacked size alone in the local header (zip -fd)",
       {Make("oldsys.dbf", kTable, Descriptor::kSigned, {false, false, true}),
        Make("notes.txt", kNotes, Descriptor::kSigned, {false, false, true})}},
      {"every value in the local header as well",
       {Make("oldsys.dbf", kTable, Descriptor::kSigned, {true, true, true})}},
      {"a size in the local header that the descriptor corrects", {guessed}},
      {"zip64 descriptors after a local zip64 field of zeros",
       {Make("oldsys.dbf", kTable, Descriptor::kZip64),
        Make("notes.txt", kNotes, Descriptor::kZip64)}},
      {"a descriptor member beside a plain one",
       {Make("oldsys.dbf", kTable, Descriptor::kNone),
        Make("notes.txt", kNotes, Descriptor::kUnsigned)}},
      {"an empty member with a descriptor", {Make("empty.txt", ""), Make("notes.txt", kNotes)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    testsupport::MakeDirs(dir / "OUT");
    const std::string zip = dir / "TEST.ZIP";
    WriteFile(zip, BuildZip(c.members));
    RunResult unzip = UnzipTest(zip);
    // Asserted before pkunzip runs, so an archive that BuildZip got wrong is not blamed on
    // pkunzip. A failure here ends the whole test, not just this case.
    ASSERT_EQ(unzip.exit_code, 0) << "Info-ZIP passes it: " << unzip.out << unzip.err;
    RunResult r = Pkunzip(dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> names;
    for (const Member& m : c.members) {
      EXPECT_EQ(ReadFile(dir / ("OUT/" + m.name)), m.data) << m.name;
      names.push_back(m.name);
    }
    // The cases list members in archive order, such as oldsys.dbf before notes.txt, while the
    // listing is compared in name order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListDir(dir / "OUT"), names) << "nothing else, no temporary";
  }
}

TEST(PkunzipLayout, RefusesWhatContradictsTheCentralDirectory) {
  struct Case {
    const char* title;
    std::vector<Member> members;
    const char* error;                   // pkunzip's line on standard error
    std::vector<std::string> extracted;  // what stands in OUT afterwards
  };
  // Takes the member by value, so plain stays as it is and can serve more than one case.
  const auto changed = [](Member m, const std::function<void(Member&)>& change) {
    change(m);
    return m;
  };
  // It has no descriptor, so its local values do count: the wrong size 7 that passes in the test
  // above is refused here.
  const Member plain = Make("oldsys.dbf", kTable, Descriptor::kNone);
  // The wrong CRC passes the layout check, as a descriptor member's local CRC is not read, and
  // shows up once the data is inflated, so that member alone fails. The other cases fail before
  // any extraction. In the last one both entries start at 0 and end at 30 + 10 + 301 = 341, past
  // the other's start; this is reported before pkunzip gets to compare member names.
  const Case cases[] = {
      {"data that does not match the central CRC",
       {Make("notes.txt", kNotes),
        changed(Make("oldsys.dbf", kTable), [](Member& m) { m.central_crc = 0x12345678u; })},
       "pkunzip: C:\\OUT\\oldsys.dbf: member damaged (CRC)\n",
       {"notes.txt"}},
      {"a local header without a descriptor giving another size",
       {changed(plain, [](Member& m) { m.local_unpacked = 7; })},
       "pkunzip: C:\\TEST.ZIP: Zip archive inconsistent: member oldsys.dbf: its local header "
       "gives another CRC or size\n",
       {}},
      {"a local header giving another name",
       {changed(plain, [](Member& m) { m.local_name = "other.dbf"; })},
       "pkunzip: C:\\TEST.ZIP: Zip archive inconsistent: member oldsys.dbf: its local header "
       "gives another name\n",
       {}},
      {"two entries on one member's bytes",
       {Make("oldsys.dbf", kTable),
        changed(Make("oldsys.dbf", kTable), [](Member& m) { m.same_header_as = 0; })},
       "pkunzip: C:\\TEST.ZIP: Zip archive inconsistent: member oldsys.dbf: overlaps member "
       "oldsys.dbf\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    testsupport::MakeDirs(dir / "OUT");
    const std::string zip = dir / "TEST.ZIP";
    WriteFile(zip, BuildZip(c.members));
    EXPECT_NE(UnzipTest(zip).exit_code, 0) << "Info-ZIP refuses it too";
    RunResult r = Pkunzip(dir);
    EXPECT_EQ(r.exit_code, 1);
    // The whole text is compared, so a second message, or the right refusal for another reason,
    // fails the case too.
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(ListDir(dir / "OUT"), c.extracted)
        << "a damaged member is refused alone, an inconsistent archive whole";
  }
}

TEST(PkunzipLayout, PkzipAddsToAnArchiveOfDescriptorMembers) {
  TempDir dir;
  const std::string zip = dir / "TEST.ZIP";
  // The local header gives the unpacked size but 0 for the CRC and the packed size, a mix that
  // would be refused in a member without a descriptor.
  WriteFile(zip, BuildZip({Make("oldsys.dbf", kTable, Descriptor::kSigned, {false, false, true})}));
  WriteFile(dir / "notes.txt", kNotes);
  RunOptions options;
  options.cwd = dir.path();
  options.env["KESTREL_DRIVE_C"] = dir.path();
  RunResult r = testsupport::Run("pkzip", {"-ex", "-m", "C:\\TEST.ZIP", "C:\\notes.txt"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  RunResult unzip = UnzipTest(zip);
  EXPECT_EQ(unzip.exit_code, 0) << unzip.out;
  // With -p unzip writes nothing but the member's bytes to standard output, so they can be
  // compared whole. The old member must come through the update unchanged, beside the new one.
  EXPECT_EQ(testsupport::Run("/usr/bin/unzip", {"-p", zip, "oldsys.dbf"}).out, kTable);
  EXPECT_EQ(testsupport::Run("/usr/bin/unzip", {"-p", zip, "notes.txt"}).out, kNotes);
}

}  // namespace
