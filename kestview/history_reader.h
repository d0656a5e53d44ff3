#pragma once
// Reads the sources of a history into its figures: every table once, in
// one streaming pass. A table of another layout, a damaged table and a
// damaged zip are skipped with one line each, and what could be read is
// kept. A table's records join the figures only once it has been read to
// its end, so a zip member found damaged at its last byte leaves nothing
// behind. A table cut inside a record, or holding fewer records than its
// header counts, is read as far as it goes and noted.
//
// A night may stand twice: as a dated copy and in its zip, as oldsys.dbf
// and its member in oldsys.zip, or as the first nights of oldsys.dbf in a
// stale oldsys.zip. A table whose records are the first records (or all of
// them) of another table read is set aside. Which tables may be such a
// prefix is told before reading from their field descriptors and first
// record, looked at first; the longer is read first, keeping the CRC-32 of
// its records after as many records as the shorter holds, and the shorter
// is compared with that. A zip member with the size and CRC of a plain
// table read is not even unpacked.
//
// Time on line between two tables of consecutive nights is joined at the
// end (JoinTables), from each table's first and last records per node.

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
  std::vector<NodeEnds> ends;
  uint64_t size = 0;                              // the bytes of the source
  uint32_t crc = 0;                               // their CRC-32, when asked for
  uint64_t records = 0;                           // whole records read
  int32_t first_day = kNoDay, last_day = kNoDay;  // of its callers' records in the period
  std::string cut;                                // not empty: the table was read in part, and why
  std::vector<std::pair<uint64_t, uint32_t>>
      record_crcs;  // as asked for: count, CRC of that many records
};

struct ReadOptions {
  bool keep_crc = false;                // the CRC-32 of the whole source
  std::vector<uint64_t> record_counts;  // the CRC-32 of the records after each of these counts
};

/// Reads one table from its stream: its records into figures of its own,
/// and its size and (with `keep_crc`) CRC. False, with *why, for a table
/// that is not a dBase table, is of another layout, yields no record past
/// a header longer than the file, or cannot be read to its end (then the
/// days of the records read before the damage are in *out).
bool ReadTable(ByteSource& source, const Period& period, const ReadOptions& options, TableRead* out,
               std::string* why);
bool ReadTable(ByteSource& source, const Period& period, bool keep_crc, TableRead* out,
               std::string* why);

/// A source the page must name: skipped, read in part, set aside, or a
/// night between dated tables that has none.
struct SourceNote {
  enum Kind { kSkipped, kReadInPart, kSetAside, kMissing };
  Kind kind = kSkipped;
  std::string label;  // the file (and member), as found
  std::string why;
  int32_t first_day = kNoDay, last_day = kNoDay;  // the days it covers, as far as known
};

/// The run date of a dated archive name (MMDDYYSL.*, in any directory);
/// kNoDay for any other name.
int32_t RunDateOfName(std::string_view dos_name);

class HistoryReader {
 public:
  using Complaint = std::function<void(const std::string& line)>;

  /// `complain` gets one line per source skipped or read in part.
  HistoryReader(const Period& period, Complaint complain);

  void Read(const std::vector<Source>& sources);

  Figures& figures() { return figures_; }
  /// The tables read, each by the name it was found under, sorted.
  const std::vector<std::string>& TablesRead() const { return tables_read_; }
  const std::vector<SourceNote>& Notes() const { return notes_; }
  int Duplicates() const { return Count(SourceNote::kSetAside); }
  int Skipped() const { return Count(SourceNote::kSkipped); }
  /// Runs between the first and the last dated archive file with no dated
  /// file of their own.
  int Missing() const { return Count(SourceNote::kMissing); }

 private:
  struct Item;
  int Count(SourceNote::Kind kind) const;
  void Skip(const std::string& label, const std::string& why, int32_t first_day = kNoDay,
            int32_t last_day = kNoDay);
  void SetAside(const std::string& label, const std::string& why, int32_t first_day,
                int32_t last_day);
  void ReadItem(Item& item, std::vector<Item>& items);

  Period period_;
  Complaint complain_;
  Figures figures_;
  std::vector<std::vector<NodeEnds>> ends_;  // of the tables taken
  std::vector<std::string> tables_read_;
  std::vector<SourceNote> notes_;
};

}  // namespace kestview
