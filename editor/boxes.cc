/*
 * Builds the editor's small modal boxes and runs them for EditorApp. The Make functions only
 * construct a centred dialog, so it can be examined without being run; the EditorApp methods pass
 * it to ExecView. The error boxes draw their title and message from one constant table, which also
 * feeds the one-line form, so screen and standard error say the same words.
 */
#include "editor/boxes.h"

#include <array>

#include "editor/editor_app.h"
#include "textui/button.h"
#include "textui/label.h"

namespace kestconf {
namespace {

using textui::Button;
using textui::ButtonKind;
using textui::Dialog;
using textui::StaticText;

struct ErrorBox {
  int n;
  const char* title;
  std::array<const char*, 4> lines;  // nullptr where a box has fewer lines
};

// Looked up by number, not by index: the numbers jump from 4 to 7. Unused lines must be nullptr at
// the end, because readers stop at the first one.
constexpr ErrorBox kErrorBoxes[] = {
    {1,
     "KESTREL Configuration Error 1",
     {"You chose to create a log", "file but did not enter a", "path for the files.  Please",
      "enter a valid path for the files."}},
    {2,
     "KESTREL Configuration Error 2",
     {"An archiver was selected", "with a blank path for the", "archived files.  Please enter",
      "a valid path for the files."}},
    {3,
     "KESTREL Configuration Error 3",
     {"The path for the SYSLOG.DBF", "file is either blank or invalid.",
      "Please input a valid path.", nullptr}},
    {4,
     "KESTREL Configuration Error 4",
     {"The path for the archive files", "is invalid.  Please check the",
      "entry or the path itself.", nullptr}},
    {7,
     "KESTREL Configuration Error 7",
     {"The path for the log files is", "invalid.  Please check it or",
      "check the path itself.", nullptr}},
};

// The inner width of the 40-column error box, whose text runs from column 1 up to 39.
constexpr int kErrorTextWidth = 38;

const ErrorBox* FindErrorBox(int n) {
  for (const ErrorBox& box : kErrorBoxes) {
    if (box.n == n) return &box;
  }
  return nullptr;
}

std::unique_ptr<Dialog> CentredBox(int width, int height, std::string title) {
  auto box = std::make_unique<Dialog>(textui::Rect{0, 0, width, height}, std::move(title));
  box->SetOptions(textui::kCentred);
  return box;
}

}  // namespace

std::unique_ptr<Dialog> MakeConfirmBox(std::string_view message) {
  auto box = CentredBox(36, 7, "");
  std::string text(1, StaticText::kCentreLine);
  text += message;
  box->Insert(std::make_unique<StaticText>(textui::Rect{1, 2, 35, 5}, text));
  box->Insert(std::make_unique<Button>(textui::Rect{23, 4, 31, 6}, "~N~o", textui::kCmNo,
                                       ButtonKind::kNormal));
  box->Insert(std::make_unique<Button>(textui::Rect{5, 4, 14, 6}, "~Y~es", textui::kCmYes,
                                       ButtonKind::kDefault));
  return box;
}

std::unique_ptr<Dialog> MakeInfoBox() { return CentredBox(40, 11, "KESTREL, 1.0"); }

// Four message lines take eight rows with the blank ones, within the nine rows MakeConfigErrorBox
// gives the text.
std::string ConfigErrorText(int n) {
  const ErrorBox* box = FindErrorBox(n);
  if (box == nullptr) return {};
  std::string text;  // the blank first line
  for (const char* line : box->lines) {
    if (line == nullptr) break;
    // Nothing is written yet at the first message line, so it gets one line break and later ones
    // get two.
    if (!text.empty()) text += '\n';  // the blank line between message lines
    std::string_view s(line);
    text += '\n';
    // A line of 24 characters gets (38 - 24) / 2 = 7 blanks; with 33 it gets 2, the odd column
    // falling on the right. Table lines must fit in 38 columns, since a negative count would turn
    // into a huge size_t.
    text.append(static_cast<std::size_t>((kErrorTextWidth - static_cast<int>(s.size())) / 2), ' ');
    text += s;
  }
  return text;
}

std::string ConfigErrorLine(int n) {
  const ErrorBox* box = FindErrorBox(n);
  if (box == nullptr) return {};
  std::string line = std::string(box->title) + ":";
  for (const char* text : box->lines) {
    if (text == nullptr) break;
    line += ' ';
    line += text;
  }
  return line;
}

std::unique_ptr<Dialog> MakeConfigErrorBox(int n) {
  const ErrorBox* found = FindErrorBox(n);
  if (found == nullptr) return nullptr;
  auto box = CentredBox(40, 11, found->title);
  box->Insert(std::make_unique<StaticText>(textui::Rect{1, 1, 39, 10}, ConfigErrorText(n)));
  return box;
}

// Any end of the dialog other than Yes counts as a refusal.
bool EditorApp::ConfirmBox(std::string_view message) {
  auto box = MakeConfirmBox(message);
  return ExecView(*box) == textui::kCmYes;
}

void EditorApp::InfoBox() {
  auto box = MakeInfoBox();
  ExecView(*box);
}

// A number without a box shows nothing and returns at once.
void EditorApp::ConfigErrorBox(int n) {
  if (auto box = MakeConfigErrorBox(n)) ExecView(*box);
}

}  // namespace kestconf
