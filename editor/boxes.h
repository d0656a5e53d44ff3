#pragma once
// The editor's small boxes: the quit question, Info, and the error boxes of
// the validation. Each builder gives the dialog before it runs.

#include <memory>
#include <string>
#include <string_view>

#include "textui/dialog.h"

namespace kestconf {

std::unique_ptr<textui::Dialog> MakeConfirmBox(std::string_view message);
std::unique_ptr<textui::Dialog> MakeInfoBox();
/// Error box n (1, 2, 3, 4 or 7); nullptr for any other number.
std::unique_ptr<textui::Dialog> MakeConfigErrorBox(int n);

/// The text of error box n: a blank first line, then each message line
/// centred in 38 columns with a blank line between lines.
std::string ConfigErrorText(int n);

/// Error box n as one line, for standard error: its title, ": ", then its
/// message lines joined by blanks. Empty for a number without a box.
std::string ConfigErrorLine(int n);

}  // namespace kestconf
