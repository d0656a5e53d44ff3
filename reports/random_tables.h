#pragma once
// Random small activity tables for the builders' tests (header only).

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/dbf_writer.h"

namespace reports {

/// Random small tables: a few users with blanks, case and trailing-letter
/// variants; node texts of the same number spelled apart; dates that go
/// back; "F" records; marks set before; texts with double blanks and long
/// words; and now and then a layout whose mark byte is not the last
/// character of field 9.
struct Generator {
  std::mt19937 rng;
  explicit Generator(unsigned seed) : rng(seed) {}
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  template <class T>
  const T& Of(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(Pick(static_cast<int>(v.size())))];
  }

  std::string Table(int* text_width) {
    static const std::vector<std::string> users = {"ANN SMITH", "ann smith", "ANN SMITHS", "BOB",
                                                   "CAT",       "",          "DAN O'NEIL", "ED"};
    static const std::vector<std::string> nodes = {"   1", "   2", "  12", "  01",
                                                   "   7", "  99", "   2"};
    static const std::vector<std::string> dates = {"19950315", "19950316", "19950314", "20051231"};
    static const std::vector<std::string> codes = {"O", "N", "!", "F", "X", "O", "F"};
    static const std::vector<std::string> marks = {"    ", "    ", "    ", "   *", "XX *", "   X"};
    static const std::vector<std::string> words = {
        "LOGON", "read", "mail", "a", "Downloaded", "SUPERCALIFRAGILISTICEXPIALIDOCIOUS", " ", "x"};
    static const std::vector<int> widths = {60, 60, 60, 50, 70, 61, 29, 10, 45};
    *text_width = Of(widths);
    std::vector<testsupport::DbfField> fields = testsupport::ActivityFields();
    fields[10].length = *text_width;
    int count = Pick(4) == 0 ? Pick(3) : Pick(30);
    std::vector<testsupport::DbfRecord> records;
    for (int i = 0; i < count; ++i) {
      std::string text;
      int n_words = Pick(8);
      for (int w = 0; w < n_words; ++w) text += (w ? " " : "") + Of(words);
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d", Pick(4) == 0 ? 23 : Pick(3) + 9, Pick(60));
      testsupport::DbfRecord r;
      r.values = {Of(std::vector<std::string>{"LOGON", "STATUS12", "X"}),
                  Of(users),
                  Of(nodes),
                  Of(dates),
                  time,
                  "2400",
                  "  10",
                  "   ",
                  Of(marks),
                  Of(codes),
                  text};
      r.deleted = Pick(10) == 0;
      records.push_back(r);
    }
    return testsupport::BuildDbf(fields, records);
  }
};

}  // namespace reports
