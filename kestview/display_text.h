#pragma once
// Text as the page and the CSV files show it. The BBS's names are DOS
// text (code page 437); the page and the CSV files are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestview {

/// A stored name as shown: code page 437 turned into UTF-8, the control
/// bytes into the glyphs DOS shows for them (NUL a blank), and the
/// trailing blanks of the field dropped.
std::string DisplayName(std::string_view stored);

/// Appends text with &, <, >, " and ' escaped for HTML.
void AppendEscaped(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);

/// Appends one CSV field: quoted (with its quotes doubled) when it holds a
/// comma, a quote or a line end. A field that a spreadsheet would take as
/// a formula (one beginning with =, +, -, @, a tab or a carriage return,
/// other than a plain signed number) gets a leading apostrophe, so that it
/// is read as text.
void AppendCsvField(std::string& out, std::string_view text);

/// A file name (or a line naming one) as the page shows it: valid UTF-8
/// stays, every other byte and every control byte is written as \xNN, and
/// a backslash as itself.
std::string DisplayFileName(std::string_view name);

/// A count with thousands separators ("557,834").
std::string CountText(uint64_t n);
/// Minutes as the page shows them: HH:MM below a day, then days and
/// hours ("5 d 04:17").
std::string DurationText(int64_t minutes);

/// A number with one decimal, as the page shows shares ("12.5").
std::string OneDecimal(double value);

/// Minutes as the summary shows them (HH:MM, the hours in full); a
/// negative total, which odd times can give, keeps its sign.
std::string MinutesText(int64_t minutes);

}  // namespace kestview
