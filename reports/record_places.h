#pragma once
// Where each record's bytes go in a report whose groups (nodes, users) lie
// scattered over the table. A first scan gives every taken record its group
// and its offset within the group; once the groups' sizes, and so their
// places in the file, are known, the offsets become file offsets. The
// report is then written one window at a time (WindowedFile): each window
// reads the records whose bytes meet it, in table order; or, for a report
// of many windows, a second scan sorts every record's bytes by window into
// scratch files (ScratchPart), from which each window takes its own.
//
// Cost: 12 bytes per record while the offsets are placed, 8 after.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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
  int64_t Offset(std::size_t record) const {
    return static_cast<int64_t>(places_[record] & ~kFlag);
  }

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

  /// Windows at least this large are filled through scratch files
  /// (ScratchPart, WriteFromScratch).
  static constexpr std::size_t kScratchWindowBytes = 4096;

  /// What WriteWindows writes, without a scan of the table a window: the
  /// parts (ScratchPart::Fill) hold every taken record's bytes, sorted by
  /// window; each window, after put(file), takes its own from them.
  template <class Put, class Parts>
  static void WriteFromScratch(WindowedFile& file, Put put, Parts& parts) {
    std::string chunk;
    for (std::size_t k = 0; file.NextWindow(); ++k) {
      put(file);
      for (auto& part : parts) part.PutWindow(file, k, chunk);
    }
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

/// The bytes of the taken records among a range of the table, each with its
/// file offset, sorted by the windows of the report they meet and kept in a
/// scratch file of their own. The parts of one report may be filled side
/// by side, each with its own reader of the table.
class ScratchPart {
 public:
  /// Reads the taken records of [begin, end) into the table's record
  /// buffer, in table order, and files the bytes render(out) appends for
  /// each. `parts` parts share a window's worth of buffers.
  template <class Render>
  void Fill(const RecordPlaces& places, table::DbfTable& table, const WindowedFile& file,
            std::size_t begin, std::size_t end, std::size_t parts, std::string_view beside,
            Render render) {
    const int64_t window = static_cast<int64_t>(file.WindowBytes());
    const auto windows = static_cast<std::size_t>((file.Size() + window - 1) / window);
    const std::size_t buffer_bytes = std::clamp<std::size_t>(
        file.WindowBytes() / std::max<std::size_t>(windows * parts, 1), 4096, 64 * 1024);
    scratch_.Create(beside);
    chunks_.assign(windows, {});
    std::vector<std::string> pending(windows);
    auto flush = [&](std::size_t k) {
      if (pending[k].empty()) return;
      chunks_[k].emplace_back(scratch_.Append(pending[k]),
                              static_cast<uint32_t>(pending[k].size()));
      pending[k].clear();
    };
    std::string bytes;
    for (std::size_t i = begin; i < end; ++i) {
      if (!places.Taken(i)) continue;
      table.ReadRecord(static_cast<int32_t>(i + 1));
      bytes.clear();
      render(bytes);
      const int64_t at = places.Offset(i);
      const int64_t stop = at + static_cast<int64_t>(bytes.size());
      for (int64_t k = at / window; k * window < stop && k < static_cast<int64_t>(windows); ++k) {
        AppendEntry(pending[static_cast<std::size_t>(k)], at, bytes);
        if (pending[static_cast<std::size_t>(k)].size() >= buffer_bytes)
          flush(static_cast<std::size_t>(k));
      }
    }
    for (std::size_t k = 0; k < windows; ++k) flush(k);
  }

  /// Puts this part's bytes of window `k` into the file's current window.
  void PutWindow(WindowedFile& file, std::size_t k, std::string& chunk);

 private:
  /// An entry: the offset (8 bytes), the length (4) and the bytes.
  static void AppendEntry(std::string& out, int64_t at, std::string_view bytes);
  ScratchFile scratch_;
  std::vector<std::vector<std::pair<int64_t, uint32_t>>> chunks_;  // per window
};

}  // namespace reports
