#pragma once
// The "KESTREL Configuration" dialog. Its data-carrying controls stand in the
// order of the ConfigRecord's fields, so the block they exchange, in
// insertion order, is the record's 339 bytes.

#include <memory>

#include "textui/dialog.h"

namespace kestconf {

/// The dialog with its 23 controls, not yet filled with data.
std::unique_ptr<textui::Dialog> MakeConfigDialog();

}  // namespace kestconf
