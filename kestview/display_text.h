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
/// comma, a quote or a line end.
void AppendCsvField(std::string& out, std::string_view text);

/// A number with one decimal, as the page shows shares ("12.5").
std::string OneDecimal(double value);

/// Minutes as the summary shows them (HH:MM, the hours in full); a
/// negative total, which odd times can give, keeps its sign.
std::string MinutesText(int64_t minutes);

}  // namespace kestview
