#include "reports/record_places.h"

namespace reports {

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
