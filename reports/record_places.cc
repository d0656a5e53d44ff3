#include "reports/record_places.h"

#include <cstring>

#include "platform/dos_error.h"
#include "platform/program_stop.h"

namespace reports {

void ScratchPart::AppendEntry(std::string& out, int64_t at, std::string_view bytes) {
  const auto length = static_cast<uint32_t>(bytes.size());
  char head[12];
  std::memcpy(head, &at, 8);
  std::memcpy(head + 8, &length, 4);
  out.append(head, sizeof head);
  out.append(bytes);
}

void ScratchPart::PutWindow(WindowedFile& file, std::size_t k, std::string& chunk) {
  if (k >= chunks_.size()) return;
  for (const auto& [offset, length] : chunks_[k]) {
    chunk.resize(length);
    scratch_.Read(offset, chunk.data(), length);
    std::string_view rest(chunk);
    while (!rest.empty()) {
      int64_t at = 0;
      uint32_t n = 0;
      // The scratch file holds what this program wrote: anything else is a
      // fault of the disk.
      if (rest.size() < 12) platform::RuntimeErrorStop(platform::kDiskReadError);
      std::memcpy(&at, rest.data(), 8);
      std::memcpy(&n, rest.data() + 8, 4);
      rest.remove_prefix(12);
      if (rest.size() < n) platform::RuntimeErrorStop(platform::kDiskReadError);
      file.Put(at, rest.substr(0, n));
      rest.remove_prefix(n);
    }
  }
  chunks_[k] = {};
}

int64_t RecordPlaces::MaxRecordBytes(const table::DbfTable& table) {
  // The fields a line shows lie apart within the record; a header block
  // with the banner adds at most its fixed text and the node display.
  return 2 * static_cast<int64_t>(table.RecordLength) + 512;
}

void RecordPlaces::Reserve(std::size_t records) {
  places_.reserve(records);
  groups_.reserve(records);
}

void RecordPlaces::Skip() {
  places_.push_back(kNotTaken);
  groups_.push_back(0);
}

void RecordPlaces::Take(uint32_t group, uint64_t offset, bool flag) {
  places_.push_back(offset | (flag ? kFlag : 0));
  groups_.push_back(group);
}

}  // namespace reports
