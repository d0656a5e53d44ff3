#pragma once
// Where each record's bytes go in a report whose groups (nodes, users) lie
// scattered over the table. A first scan gives every taken record its group
// and its offset within the group; once the groups' sizes, and so their
// places in the file, are known, the offsets become file offsets. The
// report is then written one window at a time (WindowedFile): each window
// reads only the records whose bytes meet it, in table order.
//
// Cost: 12 bytes per record while the offsets are placed, 8 after.

#include <cstdint>
#include <vector>

#include "reports/report_file.h"
#include "table/dbf_table.h"

namespace reports {

class RecordPlaces {
 public:
  /// An upper bound of the bytes one record may give (a header block, the
  /// banner, its line and continuation line), from the record length.
  static int64_t MaxRecordBytes(const table::DbfTable& table);

  void Reserve(std::size_t records);
  /// The next record (in table order) is not taken.
  void Skip();
  /// The next record is taken into `group`, at `offset` within it; `flag`
  /// is one bit the builder keeps with it (a header block before its line).
  void Take(uint32_t group, uint64_t offset, bool flag);
  std::size_t Count() const { return places_.size(); }
  bool Taken(std::size_t record) const { return places_[record] != kNotTaken; }
  bool Flag(std::size_t record) const { return (places_[record] & kFlag) != 0; }
  int64_t Offset(std::size_t record) const { return static_cast<int64_t>(places_[record] & ~kFlag); }

  /// Turns every offset within a group into a file offset:
  /// at(record, group, offset) gives it. Drops the groups' numbers.
  template <class At>
  void Place(At at) {
    for (std::size_t i = 0; i < places_.size(); ++i) {
      if (places_[i] == kNotTaken) continue;
      uint64_t flag = places_[i] & kFlag;
      places_[i] = static_cast<uint64_t>(at(i, groups_[i], Offset(i))) | flag;
    }
    groups_ = std::vector<uint32_t>();
  }

  /// For every window of the file: put(file) for what does not come from a
  /// record (heads, separators), then, for each taken record whose bytes
  /// meet the window, in table order, reads it into the table's record
  /// buffer and calls emit(record index, file offset).
  template <class Put, class Emit>
  void WriteWindows(table::DbfTable& table, WindowedFile& file, Put put, Emit emit) const {
    const int64_t reach = MaxRecordBytes(table);
    while (file.NextWindow()) {
      put(file);
      for (std::size_t i = 0; i < places_.size(); ++i) {
        if (places_[i] == kNotTaken) continue;
        int64_t at = Offset(i);
        if (at >= file.To() || at + reach <= file.From()) continue;
        table.ReadRecord(static_cast<int32_t>(i + 1));
        emit(i, at);
      }
    }
  }

 private:
  static constexpr uint64_t kNotTaken = ~0ull;
  static constexpr uint64_t kFlag = 1ull << 63;
  std::vector<uint64_t> places_;
  std::vector<uint32_t> groups_;
};

}  // namespace reports
