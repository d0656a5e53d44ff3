/*
 * Turns a list of plain tables and zips into one sum of figures, taking in nights that stand in
 * several files once. Read lists the tables with a Peek at their first bytes, sorts them longest
 * first and hands them one by one to ReadItem. ReadItem reads a table into figures of its own and
 * then skips it, sets it aside as a copy or prefix of one already taken, or adds it to the sum.
 * The order matters, since a table is compared just with those taken before it. The tables' ends
 * are gathered on the way and joined once all are in, and what was left out, cut or missing is put
 * down in the notes.
 */
#include "kestview/history_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "kestview/zip_source.h"
#include "platform/dos_error.h"

namespace kestview {
namespace {

std::string OpenErrorText(int err) {
  switch (err) {
    case platform::kFileNotFound:
    case platform::kPathNotFound:
      return "not found";
    case platform::kAccessDenied:
      return "cannot be opened (access denied, or not a file)";
    default:
      return "cannot be opened (DOS error " + std::to_string(err) + ")";
  }
}

// Skip() cuts a label at the first " (" to get the zip's name back, so the two must keep the same
// form.
std::string MemberLabel(const std::string& zip, const std::string& member) {
  return zip + " (" + member + ")";
}

/// What the first bytes of a table tell: a key of its field descriptors
/// and first record (tables that may be one another's prefix share it),
/// and how many whole records its size holds.
struct Peek {
  // False when the first bytes do not hold the header and one whole record. Such a table is not
  // compared with others by its records.
  bool keyed = false;
  uint64_t key = 0;
  uint64_t records = 0;
};

// Failures are not reported here: the table just stays unkeyed, and ReadItem meets the same
// trouble when it reads it in full. The loop is needed because a read may give fewer bytes than
// asked for.
Peek PeekTable(ByteSource& source, uint64_t size) {
  Peek p;
  std::vector<uint8_t> head(4096);
  std::size_t have = 0;
  std::string why;
  while (have < head.size()) {
    std::size_t got = 0;
    if (!source.Read(head.data() + have, head.size() - have, &got, &why) || got == 0) break;
    have += got;
  }
  if (have < 32) return p;
  // Both lengths are stored low byte first. As signed 16-bit values, lengths above 32,767 turn
  // negative and fail the check below.
  const int header = static_cast<int16_t>(head[8] | head[9] << 8);
  const int record = static_cast<int16_t>(head[10] | head[11] << 8);
  if (header < 32 || record < 1 || static_cast<std::size_t>(header + record) > have) return p;
  if (size < static_cast<uint64_t>(header)) return p;
  // Counted from the size and not from the header's record count, and rounded down: a header of
  // 193 bytes and records of 60 in 6,200 bytes make 100 records, with 7 bytes over.
  p.records = (size - static_cast<uint64_t>(header)) / static_cast<uint64_t>(record);
  if (p.records == 0) return p;
  // The first 32 bytes are left out because they hold the record count and the date of the last
  // update, which differ between a table and its own earlier state.
  const uint32_t descriptors =
      static_cast<uint32_t>(crc32(0, head.data() + 32, static_cast<uInt>(header - 32)));
  const uint32_t first =
      static_cast<uint32_t>(crc32(0, head.data() + header, static_cast<uInt>(record)));
  p.key = static_cast<uint64_t>(descriptors) << 32 | first;
  p.keyed = true;
  return p;
}

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Takes the part after the last slash or colon and reads its first six characters as month, day
// and year, so "030205SL.ZIP" gives 2 March 2005. Years from 80 on belong to the 1900s, the others
// to the 2000s. The digits are not checked here; that rests on IsArchiveName.
int32_t RunDateOfName(std::string_view dos_name) {
  const std::size_t slash = dos_name.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? dos_name : dos_name.substr(slash + 1);
  bool zip = false;
  if (name.size() != 12 || !IsArchiveName(name, &zip)) return kNoDay;
  const int month = (name[0] - '0') * 10 + (name[1] - '0');
  const int day = (name[2] - '0') * 10 + (name[3] - '0');
  const int yy = (name[4] - '0') * 10 + (name[5] - '0');
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", yy >= 80 ? 1900 + yy : 2000 + yy, month, day);
  return DayOfDate(text);
}

struct HistoryReader::Item {
  // Points into the caller's list of sources, which must stay in place while Read runs.
  const Source* source = nullptr;
  bool member = false;
  ZipMember zip_member;
  std::string label;
  uint64_t size = 0;
  Peek peek;
  bool read = false;
  // Set once the figures are in the sum. Later tables are compared with taken ones alone, which is
  // enough: what is a prefix of a table set aside is also a prefix of the longer one that was
  // taken.
  bool taken = false;
  /// Once read, what the tables after it compare with (not its figures).
  struct Kept {
    uint64_t size = 0;
    // Worth comparing only if ReadItem asked for the whole CRC with keep_crc.
    uint32_t crc = 0;
    uint64_t records = 0;
    int32_t first_day = kNoDay, last_day = kNoDay;
    std::vector<std::pair<uint64_t, uint32_t>> record_crcs;
  } table;
};

HistoryReader::HistoryReader(const Period& period, Complaint complain)
    : period_(period), complain_(std::move(complain)) {}

int HistoryReader::Count(SourceNote::Kind kind) const {
  return static_cast<int>(std::count_if(notes_.begin(), notes_.end(),
                                        [kind](const SourceNote& n) { return n.kind == kind; }));
}

void HistoryReader::Skip(const std::string& label, const std::string& why, int32_t first_day,
                         int32_t last_day) {
  // A dated name tells its night better than the records of a damaged
  // table, which may be damaged too: from the day before its run to the run.
  std::string name = label;
  // "030205SL.ZIP (A.DBF)" becomes "030205SL.ZIP", so a member is dated by its zip.
  if (const std::size_t member = name.find(" ("); member != std::string::npos) name.resize(member);
  const int32_t run = RunDateOfName(name);
  if (run != kNoDay) {
    first_day = run - 1;
    last_day = run;
  }
  notes_.push_back({SourceNote::kSkipped, label, why, first_day, last_day});
  complain_(label + ": skipped: " + why);
}

// Leaves a note but no complaint, unlike Skip, since the records are already in the figures
// through another table.
void HistoryReader::SetAside(const std::string& label, const std::string& why, int32_t first_day,
                             int32_t last_day) {
  notes_.push_back({SourceNote::kSetAside, label, why, first_day, last_day});
}

bool ReadTable(ByteSource& source, const Period& period, bool keep_crc, TableRead* out,
               std::string* why) {
  ReadOptions options;
  options.keep_crc = keep_crc;
  return ReadTable(source, period, options, out, why);
}

// Returns false for a table that cannot be used, with the reason in `why`. One that merely ends
// early gives true, with `cut` saying so. The layout has to be checked before the TableReader is
// made, which requires an activity layout, and the CRC points must be set before the first record
// is read.
bool ReadTable(ByteSource& source, const Period& period, const ReadOptions& options, TableRead* out,
               std::string* why) {
  TableStream stream(source);
  if (options.keep_crc) stream.KeepCrc();
  if (!stream.Open()) {
    *why = stream.ReadError() ? "damaged (" + stream.Error() + ")"
                              : "not a dBase table: " + stream.Error();
    return false;
  }
  if (!IsActivityLayout(stream.Layout(), why)) return false;
  stream.KeepRecordCrcAt(options.record_counts);
  TableReader reader(stream.Layout(), period);
  while (const uint8_t* record = stream.Next()) reader.Take(record);
  // Filled in before the check for damage, so that the caller can still tell which days a damaged
  // table touched.
  out->records = stream.Records();
  out->first_day = reader.FirstDay();
  out->last_day = reader.LastDay();
  if (stream.Failed() || !stream.Finish()) {
    *why = "damaged after " + std::to_string(out->records) + " records (" + stream.Error() + ")";
    return false;
  }
  const TableLayout& layout = stream.Layout();
  // A file shorter than its own header would otherwise pass for a table with no records.
  if (out->records == 0 && stream.Size() < static_cast<uint64_t>(layout.header_length)) {
    *why = "its header gives a header of " + std::to_string(layout.header_length) +
           " bytes, but the file holds only " + std::to_string(stream.Size()) +
           ": no record can be read";
    return false;
  }
  const uint64_t trailing = stream.TrailingBytes();
  if (trailing > 0) {
    out->cut = "cut inside a record: " + Plural(out->records, "whole record", "whole records") +
               " and " + Plural(trailing, "byte", "bytes") + " of a record of " +
               std::to_string(layout.record_length);
  } else if (layout.header_records > out->records) {
    // Just a header that counts more than the file holds means a loss; one that counts fewer is
    // not reported.
    out->cut = "its header counts " + std::to_string(layout.header_records) +
               " records, it holds " + std::to_string(out->records);
  }
  for (uint64_t n : options.record_counts) {
    uint32_t crc;
    if (stream.RecordCrcAt(n, &crc)) out->record_crcs.emplace_back(n, crc);
  }
  out->ends = reader.Ends();
  out->figures = std::move(reader.Result());
  out->size = stream.Size();
  out->crc = stream.Crc();
  return true;
}

// Compares by CRC in two ways: a zip member with a plain table by the whole file, before
// unpacking, and tables with the same key by their first n records, after reading.
void HistoryReader::ReadItem(Item& item, std::vector<Item>& items) {
  // The CRC points this table must keep: the record counts of the other
  // tables that may be its prefix, and its own.
  ReadOptions options;
  bool grouped = false;
  if (item.peek.keyed) {
    for (const Item& other : items) {
      if (&other == &item || !other.peek.keyed || other.peek.key != item.peek.key) continue;
      grouped = true;
      // Of tables with 100, 80 and 50 records and one key, the first keeps its CRC after 50, 80
      // and 100 records. When the one of 80 comes, its own CRC is held against the first one's at
      // 80.
      if (other.peek.records <= item.peek.records)
        options.record_counts.push_back(other.peek.records);
    }
    if (grouped) options.record_counts.push_back(item.peek.records);
  }
  // A plain table keeps its whole CRC when a zip member has its size.
  if (!item.member) {
    for (const Item& other : items)
      options.keep_crc = options.keep_crc || (other.member && other.size == item.size);
  }

  std::string why;
  // Read into a table of this call, so that its figures go when it
  // returns; the item keeps what the tables after it compare with.
  TableRead table;
  auto keep = [&item, &table] {
    item.table.size = table.size;
    item.table.crc = table.crc;
    item.table.records = table.records;
    item.table.first_day = table.first_day;
    item.table.last_day = table.last_day;
    item.table.record_crcs = table.record_crcs;
  };
  bool ok = false;
  if (item.member) {
    // The directory's size and CRC are the bytes': a copy of a plain table
    // already read is left packed.
    for (const Item& other : items) {
      // The last size compared is the one that decided whether the plain table's CRC was kept, so
      // it makes sure that there is a CRC to compare.
      if (other.taken && !other.member && other.table.size == item.size &&
          other.table.crc == item.zip_member.crc && other.size == item.size) {
        item.read = true;
        SetAside(item.label, "the same table as " + other.label, other.table.first_day,
                 other.table.last_day);
        return;
      }
    }
    ZipArchive archive;
    if (!archive.Open(item.source->name, &why)) {
      Skip(item.label, why);
      return;
    }
    std::unique_ptr<ByteSource> member = archive.OpenMember(item.zip_member, &why);
    if (!member) {
      Skip(item.label, "cannot be unpacked (" + why + ")");
      return;
    }
    ok = ReadTable(*member, period_, options, &table, &why);
  } else {
    FileSource file;
    int err = file.Open(item.source->name);
    if (err != platform::kOk) {
      Skip(item.label, OpenErrorText(err));
      return;
    }
    ok = ReadTable(file, period_, options, &table, &why);
  }
  item.read = true;
  if (!ok) {
    Skip(item.label, why, table.first_day, table.last_day);
    return;
  }
  // A prefix (or copy) of a longer table read before it.
  uint32_t own = 0;
  bool has_own = false;
  // Its own CRC is there only if the table shares its key with another and the count peeked at is
  // the number of records really read. Without it the table is not compared.
  for (const auto& [n, crc] : table.record_crcs) {
    if (n == table.records) {
      own = crc;
      has_own = true;
    }
  }
  if (has_own) {
    for (const Item& other : items) {
      if (!other.taken || &other == &item || other.peek.key != item.peek.key) continue;
      for (const auto& [n, crc] : other.table.record_crcs) {
        // The same CRC at the same count means the same records. If that count is all the other
        // table has, the two are equal; otherwise this one is its beginning.
        if (n != table.records || crc != own) continue;
        keep();
        SetAside(item.label,
                 n == other.table.records
                     ? "the same records as " + other.label
                     : "its " + Plural(n, "record is", "records are") + " the first of the " +
                           std::to_string(other.table.records) + " of " + other.label,
                 table.first_day, table.last_day);
        return;
      }
    }
  }
  // Comes after the search for a longer table, so a cut copy of a table already taken is set aside
  // and not reported as read in part.
  if (!table.cut.empty()) {
    notes_.push_back(
        {SourceNote::kReadInPart, item.label, table.cut, table.first_day, table.last_day});
    complain_(item.label + ": read in part: " + table.cut);
  }
  keep();
  item.taken = true;
  tables_read_.push_back(item.label);
  // Must come before the ends are moved away: Add changes their callers' numbers to those of the
  // sum, which JoinTables relies on.
  figures_.Add(std::move(table.figures), &table.ends);
  ends_.push_back(std::move(table.ends));
}

void HistoryReader::Read(const std::vector<Source>& sources) {
  // First the zips' directories, the tables' sizes and their first bytes.
  std::vector<Item> items;
  for (const Source& s : sources) {
    if (s.zip) {
      ZipArchive archive;
      std::string why;
      if (!archive.Open(s.name, &why)) {
        Skip(s.name, why);
        continue;
      }
      if (archive.Members().empty()) {
        Skip(s.name, "holds no table");
        continue;
      }
      for (const ZipMember& m : archive.Members()) {
        Item item;
        item.source = &s;
        item.member = true;
        item.zip_member = m;
        item.label = MemberLabel(s.name, m.name);
        item.size = m.size;
        // A member that cannot be opened is still listed, with an empty Peek. It sorts to the end,
        // and ReadItem then reports the reason, so it is complained of once.
        if (std::unique_ptr<ByteSource> member = archive.OpenMember(m, &why))
          item.peek = PeekTable(*member, m.size);
        items.push_back(std::move(item));
      }
    } else {
      FileSource file;
      int err = file.Open(s.name);
      if (err != platform::kOk) {
        Skip(s.name, OpenErrorText(err));
        continue;
      }
      Item item;
      item.source = &s;
      item.label = s.name;
      const int64_t size = file.Size();
      item.size = size < 0 ? 0 : static_cast<uint64_t>(size);
      item.peek = PeekTable(file, item.size);
      items.push_back(std::move(item));
    }
  }
  // The longer tables first, so that a prefix comes after what it is the
  // prefix of; of equal ones the plain table first.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.peek.records != b.peek.records) return a.peek.records > b.peek.records;
    return !a.member && b.member;
  });
  // ReadItem looks through the whole list for relatives of its table, so the list must not change
  // from here on.
  for (Item& item : items) ReadItem(item, items);
  // Dated files stand one for each run: a run between the first and the
  // last that left none is a night without a table.
  std::vector<int32_t> runs;
  // Goes by the names of all sources, skipped ones included: a night whose file is damaged already
  // has its note and is not missing.
  for (const Source& s : sources) {
    if (const int32_t run = RunDateOfName(s.name); run != kNoDay) runs.push_back(run);
  }
  std::sort(runs.begin(), runs.end());
  runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
  for (std::size_t i = 1; i < runs.size(); ++i) {
    if (runs[i] - runs[i - 1] > 62) continue;  // a pause of months is no lost night
    // Runs of 2 and 5 March leave notes for 3 and 4 March. The one for 3 March 2005 names
    // "030305SL.*" and covers 2 and 3 March, the days such a run would have closed.
    for (int32_t run = runs[i - 1] + 1; run < runs[i]; ++run) {
      const CivilDate c = CivilOf(run);
      char name[32];
      std::snprintf(name, sizeof name, "%02d%02d%02dSL.*", c.month, c.day, c.year % 100);
      notes_.push_back({SourceNote::kMissing, name,
                        "no dated table or zip for the run of " + IsoDate(run), run - 1, run});
    }
  }
  // Waits until every table is in, since a table read late may belong between two read earlier.
  JoinTables(figures_, period_, ends_);
  ends_.clear();
  // Until here the labels stand in the order of reading, longest table first.
  std::sort(tables_read_.begin(), tables_read_.end());
}

}  // namespace kestview
