/*
 * Writes dBase III tables byte by byte, so tests do not depend on kestrel's own table code.
 * BuildActivityTable turns activities into rows and hands them with the fixed field list to
 * BuildDbf, which lays out the header, the field descriptors and the records.
 */
#include "tests/support/dbf_writer.h"

#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

// Lowest byte first: a header length of 385 is stored as 81 01 in hex. The string must already
// reach past at + 1.
void PutWord(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutLong(std::string& s, std::size_t at, unsigned long v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Fit(const std::string& v, int width) {
  std::string out = v.substr(0, static_cast<std::size_t>(width));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

}  // namespace

std::string BuildDbf(const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records,
                     const DbfOptions& options) {
  // The extra 1 is the deletion flag in front of the fields. The activity fields add up to 127,
  // which gives the record length of 128.
  int record_length = 1;
  for (const auto& f : fields) record_length += f.length;
  int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string out(static_cast<std::size_t>(header_length), '\0');
  out[0] = 0x03;
  out[1] = 105;  // last update 2005-03-09
  out[2] = 3;
  out[3] = 9;
  // A count given in the options is written as it is, so a test can make a header that disagrees
  // with its records.
  PutLong(out, 4,
          options.record_count >= 0 ? static_cast<unsigned long>(options.record_count)
                                    : records.size());
  PutWord(out, 8, static_cast<unsigned>(header_length));
  PutWord(out, 10, static_cast<unsigned>(record_length));
  for (std::size_t k = 0; k < fields.size(); ++k) {
    std::size_t at = 32 + 32 * k;
    const DbfField& f = fields[k];
    // At most 10 characters are copied into the 11 bytes of the name, and the zero fill of the
    // header supplies the end mark.
    for (std::size_t i = 0; i < f.name.size() && i < 10; ++i) out[at + i] = f.name[i];
    out[at + 11] = f.type;
    out[at + 16] = static_cast<char>(f.length);
    out[at + 17] = static_cast<char>(f.decimals);
  }
  // The mark that ends the field descriptors is the last byte of the header; the records follow
  // directly.
  out[static_cast<std::size_t>(header_length) - 1] = 0x0D;
  for (const auto& r : records) {
    // Too few values would be read out of range below, and too many would be dropped silently.
    if (r.values.size() != fields.size()) throw std::invalid_argument("field count");
    out += r.deleted ? '*' : ' ';
    for (std::size_t k = 0; k < fields.size(); ++k) out += Fit(r.values[k], fields[k].length);
  }
  if (options.eof_byte) out += '\x1A';
  return out;
}

const std::vector<DbfField>& ActivityFields() {
  static const std::vector<DbfField> fields = {
      {"STATUS", 'C', 8}, {"USERNAME", 'C', 25}, {"NODE", 'C', 4},    {"DATE", 'D', 8},
      {"TIME", 'C', 5},   {"BAUD", 'C', 5},      {"MINUTES", 'N', 4}, {"RESERVED", 'C', 3},
      {"MARK", 'C', 4},   {"CODE", 'C', 1},      {"TEXT", 'C', 60},
  };
  return fields;
}

// Node 12 becomes "  12". A number of five digits would be wider than the field and lose its last
// digit in Fit.
std::string NodeField(int node) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%4d", node);
  return buf;
}

DbfRecord ActivityToRecord(const Activity& a) {
  DbfRecord r;
  // The values must stand in the order of ActivityFields. Baud rate, minutes and the reserved
  // field are the same in each record.
  r.values = {a.lead, a.user, a.node, a.date, a.time, "2400",
              "  10", "   ",  a.mark, a.code, a.text};
  r.deleted = a.deleted;
  return r;
}

std::string BuildActivityTable(const std::vector<Activity>& records, const DbfOptions& options) {
  std::vector<DbfRecord> rows;
  rows.reserve(records.size());
  for (const auto& a : records) rows.push_back(ActivityToRecord(a));
  return BuildDbf(ActivityFields(), rows, options);
}

Activity ActivityOf(const std::string& user, int node, const std::string& date,
                    const std::string& time, const std::string& code, const std::string& text) {
  Activity a;
  a.user = user;
  a.node = NodeField(node);
  a.date = date;
  a.time = time;
  a.code = code;
  a.text = text;
  return a;
}

}  // namespace testsupport
