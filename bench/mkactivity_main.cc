// Writes a large activity table for the benchmark:
//   mkactivity FILE RECORDS USERS NODES [SEED]
// Records of one night (2005-03-09) in the BBS's layout (record length 128):
// callers log on, do things and hang up on random nodes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/dos_file.h"

namespace {

// A record is one flag byte plus the field lengths: 1 + 8 + 25 + 4 + 8 + 5 + 5 + 4 + 3 + 4 + 1 +
// 60 = 128. Nothing computes this, so a changed length in kFields must be matched here.
constexpr int kRecordLength = 128;

struct Field {
  const char* name;
  char type;
  int length;
};
// The order sets both the descriptors in the header and the offsets in a record. main fills the
// values by index, so moving or inserting a field shifts the indexes used there.
constexpr Field kFields[] = {{"STATUS", 'C', 8},  {"USERNAME", 'C', 25}, {"NODE", 'C', 4},
                             {"DATE", 'D', 8},    {"TIME", 'C', 5},      {"BAUD", 'C', 5},
                             {"MINUTES", 'N', 4}, {"RESERVED", 'C', 3},  {"MARK", 'C', 4},
                             {"CODE", 'C', 1},    {"TEXT", 'C', 60}};

// Copies at most width bytes: a longer value is cut, a shorter or empty one leaves blanks behind
// it.
void Put(char* at, int width, const std::string& value) {
  std::memset(at, ' ', static_cast<std::size_t>(width));
  // A dBase field: blank-padded, never NUL-terminated.
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(at, value.data(),
              std::min<std::size_t>(value.size(), static_cast<std::size_t>(width)));
}

int Fail(const char* what, int err) {
  std::fprintf(stderr, "mkactivity: %s (DOS error %d)\n", what, err);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: mkactivity FILE RECORDS USERS NODES [SEED]\n");
    return 2;
  }
  long records = std::atol(argv[2]);
  int users = std::atoi(argv[3]);
  int nodes = std::atoi(argv[4]);
  // Without SEED the generator starts from 1, so one build gives the same table again for the same
  // arguments.
  std::mt19937 rng(argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 1u);
  // Zero records is accepted and gives a header and the end mark alone.
  if (records < 0 || users < 1 || nodes < 1 || nodes > 99) return 2;

  platform::DosFile out;
  int err = out.Open(argv[1], platform::OpenMode::kCreate);
  if (err) return Fail("cannot create the table", err);

  const int field_count = sizeof kFields / sizeof kFields[0];
  // The table header, one 32-byte descriptor per field and an end byte: 32 + 32 * 11 + 1 = 385.
  const int header_length = 32 + 32 * field_count + 1;
  // Zero-filled, so bytes not set below stay 0, among them the NUL that ends each field name.
  std::string header(static_cast<std::size_t>(header_length), '\0');
  header[0] = 0x03;
  // The date of last update as year less 1900, month and day: 2005-03-09.
  header[1] = 105;
  header[2] = 3;
  header[3] = 9;
  // Numbers are stored low byte first: 100000 records (0x186A0) become A0 86 01 00, and the header
  // length 385 becomes 81 01.
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  header[8] = static_cast<char>(header_length & 0xFF);
  header[9] = static_cast<char>(header_length >> 8);
  header[10] = static_cast<char>(kRecordLength & 0xFF);
  header[11] = static_cast<char>(kRecordLength >> 8);
  for (int k = 0; k < field_count; ++k) {
    char* d = header.data() + 32 + 32 * k;
    std::strncpy(d, kFields[k].name, 10);
    d[11] = kFields[k].type;
    d[16] = static_cast<char>(kFields[k].length);
  }
  header[static_cast<std::size_t>(header_length) - 1] = 0x0D;
  if ((err = out.Write(header.data(), header.size()))) return Fail("write failed", err);

  static const char* kTexts[] = {"LOGON",
                                 "Read mail in conference  MAIN",
                                 "Downloaded ARCHIVE.ZIP from Files",
                                 "Posted a message to the sysop about the new door game",
                                 "Logoff",
                                 "Paged the sysop",
                                 "Joined conference 3 and read twelve new messages today"};
  static const char* kCodes = "OONNXXXXXXF!";
  std::uniform_int_distribution<int> user_of(1, users), node_of(1, nodes), pick(0, 1 << 30);
  std::string buffer;
  buffer.reserve(1 << 20);
  char record[kRecordLength];
  for (long n = 0; n < records; ++n) {
    int offsets[field_count];
    int at = 1;
    // Offsets start after the flag byte: STATUS at 1, USERNAME at 9, NODE at 34, and so on to TEXT
    // at 68, which ends at 128.
    for (int k = 0; k < field_count; ++k) {
      offsets[k] = at;
      at += kFields[k].length;
    }
    record[0] = ' ';
    char user[32], node[16], time[16];
    std::snprintf(user, sizeof user, "CALLER %06d", user_of(rng));
    std::snprintf(node, sizeof node, "%4d", node_of(rng));
    // Spreads the records over the day in rising order: of 1000 records, number 500 gets minute
    // 720, which is 12:00.
    int minute = static_cast<int>(n * 1440 / records) % 1440;
    std::snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
    char code[2] = {kCodes[pick(rng) % 12], 0};
    Put(record + offsets[0], 8, "LOGON");
    Put(record + offsets[1], 25, user);
    Put(record + offsets[2], 4, node);
    Put(record + offsets[3], 8, "20050309");
    Put(record + offsets[4], 5, time);
    Put(record + offsets[5], 5, "14400");
    Put(record + offsets[6], 4, "  10");
    Put(record + offsets[7], 3, "");
    Put(record + offsets[8], 4, "");
    Put(record + offsets[9], 1, code);
    Put(record + offsets[10], 60, kTexts[pick(rng) % 7]);
    buffer.append(record, kRecordLength);
    // At 128 bytes a record, this is reached after exactly 8192 records.
    if (buffer.size() >= (1 << 20)) {
      if ((err = out.Write(buffer.data(), buffer.size()))) return Fail("write failed", err);
      buffer.clear();
    }
  }
  // The end-of-file byte goes out with whatever the loop left over, so this write is needed even
  // when the buffer was just emptied.
  buffer += '\x1A';
  if ((err = out.Write(buffer.data(), buffer.size()))) return Fail("write failed", err);
  if ((err = out.Close())) return Fail("close failed", err);
  return 0;
}
