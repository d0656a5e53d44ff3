#pragma once
// A small dBase III writer for tests, samples and benchmarks, and the BBS's
// activity layout (record length 128).

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct DbfField {
  std::string name;  // up to 10 characters
  char type = 'C';
  int length = 1;
  int decimals = 0;
};

struct DbfRecord {
  std::vector<std::string> values;  // one per field, padded or cut to width
  bool deleted = false;
};

struct DbfOptions {
  bool eof_byte = true;   // 0x1A after the last record
  int record_count = -1;  // header count; -1: the real number
};

/// The bytes of a dBase III table with the given fields and records. Values
/// are padded with blanks (or cut) to their field's width.
std::string BuildDbf(const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records,
                     const DbfOptions& options = {});

/// One activity record as the BBS writes it.
struct Activity {
  std::string lead = "LOGON";
  std::string user;           // padded to 25
  std::string node = "   1";  // 4 characters, right-justified digits
  std::string date = "20050309";
  std::string time = "12:00";
  std::string mark = "    ";
  std::string code = "O";
  std::string text;  // padded to 60
  bool deleted = false;
};

/// An activity record of a user on a node at a date and time, with its code
/// and text; the other fields as Activity has them.
Activity ActivityOf(const std::string& user, int node, const std::string& date,
                    const std::string& time, const std::string& code, const std::string& text = "");

/// The activity layout: 11 fields, record length 128.
const std::vector<DbfField>& ActivityFields();
/// A node number field as the BBS writes it: right-justified in 4.
std::string NodeField(int node);
DbfRecord ActivityToRecord(const Activity& a);
std::string BuildActivityTable(const std::vector<Activity>& records,
                               const DbfOptions& options = {});

}  // namespace testsupport
