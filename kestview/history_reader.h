#pragma once
// Reads the sources of a history into its figures: every table once, in
// one streaming pass. A table of another layout, a damaged table and a
// damaged zip are skipped with one line each, and what could be read is
// kept. A table's records join the figures only once it has been read to
// its end, so a zip member found damaged at its last byte leaves nothing
// behind.
//
// A night may stand twice, as a dated copy and in its zip (or as
// oldsys.dbf and its member in oldsys.zip): tables whose bytes have the
// same size and CRC-32 are one table, read once. A zip's directory gives
// each member's size and CRC without reading it; a plain table's CRC is
// worked out while it is read, and only when another source has its size.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kestview/archive_sources.h"
#include "kestview/figures.h"
#include "kestview/table_stream.h"

namespace kestview {

/// What reading one table gives.
struct TableRead {
  Figures figures;
  uint64_t size = 0;  // the bytes of the source
  uint32_t crc = 0;   // their CRC-32, when asked for
};

/// Reads one table from its stream: its records into figures of its own,
/// and its size and (with `keep_crc`) CRC. False, with *why, for a table
/// that is not a dBase table, is of another layout, or cannot be read to
/// its end.
bool ReadTable(ByteSource& source, const Period& period, bool keep_crc, TableRead* out, std::string* why);

class HistoryReader {
 public:
  using Complaint = std::function<void(const std::string& line)>;

  /// `complain` gets one line per source skipped.
  HistoryReader(const Period& period, Complaint complain);

  /// Reads the plain tables first, then the zips' members.
  void Read(const std::vector<Source>& sources);

  Figures& figures() { return figures_; }
  /// The tables read, each by the name it was found under.
  const std::vector<std::string>& TablesRead() const { return tables_read_; }
  int Duplicates() const { return duplicates_; }
  int Skipped() const { return skipped_; }

 private:
  struct Key {
    uint64_t size;
    uint32_t crc;
    bool has_crc;
  };
  /// Reads one table; false (with the complaint made) when it was skipped.
  bool Read(ByteSource& source, const std::string& label, bool keep_crc, TableRead* out);
  bool Seen(const Key& key) const;
  void Take(const std::string& label, Figures&& figures, const Key& key);
  void Skip(const std::string& label, const std::string& why);

  Period period_;
  Complaint complain_;
  Figures figures_;
  std::vector<Key> keys_;  // of the tables read
  std::vector<std::string> tables_read_;
  int duplicates_ = 0;
  int skipped_ = 0;
};

}  // namespace kestview
