/*
 * Builds the editor's small dialogs and runs them modally for EditorApp. The error boxes come from
 * one table, looked up by number, which feeds both the dialog and the one-line form for standard
 * error. For the dialog, the text is laid out first, with the cause wrapped and cut to the room
 * left, and the box height is then worked out from the finished text. The builders only return a
 * dialog, so a box can be made without being run.
 */
#include "editor/boxes.h"

#include <algorithm>
#include <array>
#include <vector>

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

// There is no entry for 5 or 6. The lines are centred as they stand, not wrapped, so each must fit
// kErrorTextWidth; a nullptr ends the list, so it may stand only at the end.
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
     {"The path for the log files is", "invalid.  Please check it or", "check the path itself.",
      nullptr}},
};

// The box width less one frame column on each side.
constexpr int kErrorTextWidth = 38;
constexpr int kErrorBoxWidth = 40;
// The designed box, and the tallest one the smallest desktop (80 x 24, lines
// 1 to 22) shows whole.
constexpr int kErrorBoxHeight = 11;
constexpr int kErrorBoxMaxHeight = 22;

/// Lines of at most `width` columns: broken at the last blank that fits,
/// else after the last "\" or "/" that fits (a path), else at the width.
std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    // The search may find a blank at index width itself, so a line of exactly width columns is
    // kept whole; the blank it breaks at is dropped.
    std::size_t cut = text.rfind(' ', width);
    std::size_t next = cut + 1;
    // A blank at index 0 would give an empty line, so it counts as none. A path separator stays on
    // its line and so must lie within width: at width 8, "C:\SL\ARCHIVES" gives "C:\SL\" and
    // "ARCHIVES".
    if (cut == std::string_view::npos || cut == 0) {
      cut = text.find_last_of("\\/", width - 1);
      cut = cut == std::string_view::npos || cut == 0 ? width : cut + 1;
      next = cut;
    }
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(next);
  }
  if (!text.empty()) lines.emplace_back(text);
  return lines;
}

// The line must be no longer than kErrorTextWidth, or the blank count can turn negative before the
// cast. A line of 24 columns gets (38 - 24) / 2 = 7 blanks; an odd blank left over falls on the
// right.
void AppendCentred(std::string_view line, std::string* text) {
  text->append(static_cast<std::size_t>((kErrorTextWidth - static_cast<int>(line.size())) / 2),
               ' ');
  text->append(line);
}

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
  // The leading control character asks StaticText to centre the line.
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

std::string ConfigErrorText(int n, std::string_view cause) {
  const ErrorBox* box = FindErrorBox(n);
  if (box == nullptr) return {};
  std::string text;  // the blank first line
  // Counts the lines of text so far, starting with the blank one. The first message line adds one
  // and each later one adds two, for the blank before it: four message lines make 8, three make 6.
  int lines = 1;
  for (const char* line : box->lines) {
    if (line == nullptr) break;
    if (!text.empty()) text += '\n';  // the blank line between message lines
    text += '\n';
    AppendCentred(line, &text);
    lines += lines == 1 ? 1 : 2;
  }
  if (cause.empty()) return text;
  // After a blank line, as many lines as the tallest box leaves room for
  // (its last interior line stays blank); the last one kept ends in "...".
  const int room = kErrorBoxMaxHeight - 3 - (lines + 1);
  std::vector<std::string> wrapped = Wrap(cause, kErrorTextWidth);
  // With four message lines room is 22 - 3 - 9 = 10, with three it is 12. The last line kept is
  // cut to 35 columns so that the dots still fit in 38.
  if (static_cast<int>(wrapped.size()) > room) {
    wrapped.resize(static_cast<std::size_t>(room));
    std::string& last = wrapped.back();
    last = last.substr(0, kErrorTextWidth - 3) + "...";
  }
  text += '\n';
  for (const std::string& line : wrapped) {
    text += '\n';
    AppendCentred(line, &text);
  }
  return text;
}

std::string BoxCause(const FaultCause& cause) {
  // An empty result makes ConfigErrorText leave out the cause and the blank line before it.
  if (cause.setting == nullptr || cause.why.empty()) return {};
  return cause.value + ": " + cause.why;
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

std::unique_ptr<Dialog> MakeConfigErrorBox(int n, std::string_view cause) {
  const ErrorBox* found = FindErrorBox(n);
  if (found == nullptr) return nullptr;
  const std::string text = ConfigErrorText(n, cause);
  // The text's lines and one blank line under them, inside the frame.
  const int text_lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  // Two frame lines and one blank line come on top of the text. Four message lines give 8 + 3 =
  // 11, the designed height; a one-line cause makes 10 + 3 = 13, and the longest cause kept makes
  // 19 + 3 = 22.
  const int height = std::max(kErrorBoxHeight, text_lines + 3);
  auto box = CentredBox(kErrorBoxWidth, height, found->title);
  box->Insert(
      std::make_unique<StaticText>(textui::Rect{1, 1, kErrorBoxWidth - 1, height - 1}, text));
  return box;
}

bool EditorApp::ConfirmBox(std::string_view message) {
  auto box = MakeConfirmBox(message);
  // Any other way of ending the dialog counts as a no.
  return ExecView(*box) == textui::kCmYes;
}

void EditorApp::InfoBox() {
  auto box = MakeInfoBox();
  ExecView(*box);
}

void EditorApp::ConfigErrorBox(int n, std::string_view cause) {
  // A number without a box shows nothing.
  if (auto box = MakeConfigErrorBox(n, cause)) ExecView(*box);
}

}  // namespace kestconf
