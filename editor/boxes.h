#pragma once
// The editor's small boxes: the quit question, Info, and the error boxes of
// the validation. Each builder gives the dialog before it runs.

#include <memory>
#include <string>
#include <string_view>

#include "editor/fault_causes.h"
#include "textui/dialog.h"

namespace kestconf {

std::unique_ptr<textui::Dialog> MakeConfirmBox(std::string_view message);
std::unique_ptr<textui::Dialog> MakeInfoBox();
/// Error box n (1, 2, 3, 4 or 7); nullptr for any other number. A cause
/// makes the box as much taller as its lines need (up to the 22 lines of the
/// smallest desktop); without one the box is 40 x 11.
std::unique_ptr<textui::Dialog> MakeConfigErrorBox(int n, std::string_view cause = {});

/// The text of error box n: a blank first line, then each message line
/// centred in 38 columns with a blank line between lines; then, after one
/// more blank line, the cause, wrapped at 38 columns, each line centred.
std::string ConfigErrorText(int n, std::string_view cause = {});

/// A check's cause as the box shows it: the value, ": ", why; empty when
/// the fault names no value.
std::string BoxCause(const FaultCause& cause);

/// Error box n as one line, for standard error: its title, ": ", then its
/// message lines joined by blanks. Empty for a number without a box.
std::string ConfigErrorLine(int n);

}  // namespace kestconf
