#pragma once
// The text operations of the reports: event texts cut and wrapped for the
// log lines, minutes on line between two times, and minutes as HH:MM.

#include <cstdint>
#include <string>
#include <string_view>

namespace reports {

/// The event text cut just before its first two adjacent blanks.
std::string_view CutText(std::string_view text);

struct Wrapped {
  std::string_view text;          // what stays on the record line
  std::string_view Continuation;  // empty, or what goes on the continuation line
};

/// Splits at the last blank at or before position `limit` (from 1); the blank
/// is dropped. Without a blank there the text stays whole.
Wrapped WrapText(std::string_view text, int limit);

/// An event text as a report line shows it: cut before its first double
/// blank, and wrapped at `limit` when it is that long or longer.
Wrapped LineText(std::string_view event_text, int limit);

/// Minutes from one HH:MM time to the next; passing midnight adds a day, an
/// earlier minute within the same hour counts 0.
int AddStretchMinutes(std::string_view start, std::string_view end);
/// The same from times already split into hours and minutes.
int StretchMinutes(int h1, int m1, int h2, int m2);
/// Hours and minutes of an HH:MM text: the text without its last three
/// characters, and its last two characters, each read as a number.
void SplitTime(std::string_view time, int16_t* hours, int16_t* minutes);

/// "00:07" below an hour; otherwise hours (at least two digits, all of them
/// when more) and minutes: 600 gives 10:00, 6000 gives 100:00.
std::string FormatMinutes(int64_t minutes);
/// Appends what FormatMinutes gives.
void AppendMinutes(std::string& out, int64_t minutes);
/// Appends a number in decimal, as std::to_string writes it.
void AppendNumber(std::string& out, int64_t value);

}  // namespace reports
