/*
 * Reads plain tables and zip members into one set of figures, leaving out copies and reporting
 * what cannot be read. A first pass opens the sources to collect sizes, a second reads the plain
 * tables, and a third goes through the zips. ReadTable fills figures of its own for one table, and
 * Take merges them only when their key is new. The keys are shared by the last two passes, so a
 * zip member can be recognised as a copy of a plain table or of an earlier member.
 */
#include "kestview/history_reader.h"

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

std::string MemberLabel(const std::string& zip, const std::string& member) {
  return zip + " (" + member + ")";
}

}  // namespace

HistoryReader::HistoryReader(const Period& period, Complaint complain)
    : period_(period), complain_(std::move(complain)) {}

void HistoryReader::Skip(const std::string& label, const std::string& why) {
  ++skipped_;
  complain_(label + ": skipped: " + why);
}

// Two tables are the same only when both have a CRC. A table read without one had a size no other
// source shared, so it need not match anything.
bool HistoryReader::Seen(const Key& key) const {
  for (const Key& k : keys_) {
    if (k.size == key.size && k.has_crc && key.has_crc && k.crc == key.crc) return true;
  }
  return false;
}

void HistoryReader::Take(const std::string& label, Figures&& figures, const Key& key) {
  // A plain table's CRC is known only after reading, so a copy is found here and its finished
  // figures are dropped. Zip members are checked before they are unpacked.
  if (Seen(key)) {
    ++duplicates_;
    return;
  }
  keys_.push_back(key);
  tables_read_.push_back(label);
  figures_.Add(std::move(figures));
}

bool ReadTable(ByteSource& source, const Period& period, bool keep_crc, TableRead* out, std::string* why) {
  TableStream stream(source);
  // Asked for before Open starts reading, so that the CRC can cover the source from its first
  // byte.
  if (keep_crc) stream.KeepCrc();
  if (!stream.Open()) {
    *why = stream.ReadError() ? "damaged (" + stream.Error() + ")" : "not a dBase table: " + stream.Error();
    return false;
  }
  if (!IsActivityLayout(stream.Layout(), why)) return false;
  TableReader reader(stream.Layout(), period);
  uint64_t records = 0;
  while (const uint8_t* record = stream.Next()) {
    reader.Take(record);
    ++records;
  }
  // Next gives null at the end of the records and on a failure alike; this check tells them apart.
  // The output is filled only after it, so a failed table leaves *out untouched.
  if (stream.Failed() || !stream.Finish()) {
    *why = "damaged after " + std::to_string(records) + " records (" + stream.Error() + ")";
    return false;
  }
  out->figures = std::move(reader.Result());
  out->size = stream.Size();
  out->crc = stream.Crc();
  return true;
}

bool HistoryReader::Read(ByteSource& source, const std::string& label, bool keep_crc, TableRead* out) {
  std::string why;
  if (ReadTable(source, period_, keep_crc, out, &why)) return true;
  Skip(label, why);
  return false;
}

void HistoryReader::Read(const std::vector<Source>& sources) {
  // First the zips' directories and the tables' sizes: a table needs its
  // CRC only when another source has its size.
  std::vector<const Source*> zips;
  std::vector<std::pair<const Source*, int64_t>> tables;
  // How many sources have each size, zip members included. A source that fails in this pass is
  // reported and not tried again.
  std::map<uint64_t, int> sizes;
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
      for (const ZipMember& m : archive.Members()) ++sizes[m.size];
      zips.push_back(&s);
    } else {
      FileSource file;
      int err = file.Open(s.name);
      if (err != platform::kOk) {
        Skip(s.name, OpenErrorText(err));
        continue;
      }
      tables.emplace_back(&s, file.Size());
      ++sizes[static_cast<uint64_t>(file.Size())];
    }
  }

  for (const auto& [source, size] : tables) {
    FileSource file;
    int err = file.Open(source->name);
    if (err != platform::kOk) {
      Skip(source->name, OpenErrorText(err));
      continue;
    }
    // Two sources of 10000 bytes give a count of 2, so the plain ones among them get a CRC. With a
    // count of 1 the work is saved, and the key says that it has none.
    const bool keep_crc = size < 0 || sizes[static_cast<uint64_t>(size)] > 1;
    TableRead table;
    if (Read(file, source->name, keep_crc, &table)) {
      Take(source->name, std::move(table.figures), {table.size, table.crc, keep_crc});
    }
  }

  for (const Source* zip : zips) {
    ZipArchive archive;
    std::string why;
    if (!archive.Open(zip->name, &why)) {
      Skip(zip->name, why);
      continue;
    }
    for (const ZipMember& m : archive.Members()) {
      const std::string label = MemberLabel(zip->name, m.name);
      // The directory's size and CRC are the bytes' (libzip checks the CRC
      // as the member is read): a copy of a table already read is left.
      const Key key{m.size, m.crc, true};
      // Checked before unpacking, since the directory already gives the whole key; a copy costs no
      // reading.
      if (Seen(key)) {
        ++duplicates_;
        continue;
      }
      std::unique_ptr<ByteSource> member = archive.OpenMember(m, &why);
      if (!member) {
        Skip(label, "cannot be unpacked (" + why + ")");
        continue;
      }
      TableRead table;
      // The key comes from the directory, so no CRC is worked out here. It is recorded only after
      // a successful read, so a damaged copy does not keep a sound one from being read later.
      if (Read(*member, label, false, &table)) Take(label, std::move(table.figures), key);
    }
  }
}

}  // namespace kestview
