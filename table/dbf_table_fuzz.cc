// libFuzzer target for the table reader: the input is a table file. It is
// opened, scanned with the callers' loop, marked, rewound and scanned again;
// afterwards the file must hold exactly the bytes that the same writes made
// one byte at a time would leave. Built and run by scripts/fuzz.sh.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_file.h"
#include "platform/program_stop.h"
#include "table/activity_record.h"
#include "table/dbf_table.h"
#include "tests/support/fuzz_support.h"

namespace {

using testsupport::Check;

volatile uint32_t g_sink;  // keeps the field reads from being optimised away

const std::string& FuzzPath() {
  static const std::string path = (testsupport::FuzzScratch("table") / "t.dbf").string();
  return path;
}

std::string ReadBack(const std::string& path) {
  platform::DosFile f;
  Check(f.Open(path, platform::OpenMode::kReadOnly) == 0);
  int64_t size = 0;
  Check(f.Size(&size) == 0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  Check(f.ReadExact(bytes.data(), bytes.size()) == 0);
  return bytes;
}

// One pass of the callers' loop; marks each record with `value` where the
// record can hold one, and notes the writes made.
void Pass(table::DbfTable& t, uint8_t value, std::vector<std::pair<int64_t, uint8_t>>* writes) {
  table::ActivityRecord record(t);
  uint32_t sink = 0;
  for (int32_t n = 1; !t.TableAtEnd(); ++n) {
    t.ReadRecord(n);
    Check(t.Position() ==
          t.HeaderLength + static_cast<int64_t>(n - 1) * t.RecordLength + t.LastReadLength());
    for (int i = 0; i <= t.FieldCount + 1; ++i) {
      for (char c : t.FieldValue(i)) sink += static_cast<uint8_t>(c);
    }
    sink += record.IsMarked() + static_cast<uint16_t>(record.NodeValue());
    if (t.RecordLength >= table::kMarkDistance && t.LastReadLength() == t.RecordLength) {
      record.WriteMark(value);
      writes->emplace_back(t.Position() - table::kMarkDistance, value);
    }
  }
  g_sink = sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& path = FuzzPath();
  std::string input(reinterpret_cast<const char*>(data), size);
  {
    platform::DosFile f;
    Check(f.Open(path, platform::OpenMode::kCreate) == 0);
    Check(f.Write(input.data(), input.size()) == 0);
  }
  std::vector<std::pair<int64_t, uint8_t>> writes;
  try {
    // Alternate between the smallest block and the default, by input length.
    table::DbfTable t(platform::ShareMode::kDenyNone, size % 2
                                                          ? table::DbfTable::kBufferSize
                                                          : table::DbfTable::kDefaultCacheBytes);
    t.TableName = path;
    t.OpenTable();
    if (!t.IsOpen()) {
      Check(!t.RefusalReason().empty());
      return 0;
    }
    Check(t.RecordLength >= 1 && t.RecordLength <= table::DbfTable::kBufferSize);
    Check(t.FieldCount <= table::DbfTable::kMaxFields);
    Pass(t, '*', &writes);
    t.Seek(t.HeaderLength);
    Pass(t, 0, &writes);
    // A few random reads and writes steered by the input.
    for (std::size_t i = 0; i + 1 < size && i < 64; i += 2) {
      int32_t n = 1 + data[i];
      t.ReadRecord(n);
      int64_t at = (static_cast<int64_t>(data[i + 1]) * 131) % (static_cast<int64_t>(size) + 4);
      t.WriteByteAt(at, data[i]);
      writes.emplace_back(at, data[i]);
    }
    t.CloseTable();
  } catch (const platform::ProgramStop&) {
    // A run-time error stop is a legitimate end; the bytes must still match.
  }
  for (const auto& [at, value] : writes) {
    if (at >= static_cast<int64_t>(input.size()))
      input.resize(static_cast<std::size_t>(at) + 1, '\0');
    input[static_cast<std::size_t>(at)] = static_cast<char>(value);
  }
  Check(ReadBack(path) == input);
  return 0;
}
