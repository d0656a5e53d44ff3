/*
 * Lays out the configuration dialog and runs it on the editor's settings. The dialog and
 * ConfigRecord share one byte layout: SetData spreads the record over the controls and GetData
 * collects it again, both relying on the order in which the controls were inserted. Moving an
 * Insert therefore changes the meaning of the bytes, while moving a rectangle changes only the
 * screen.
 */
#include "editor/config_dialog.h"

#include "editor/editor_app.h"
#include "textui/button.h"
#include "textui/cluster.h"
#include "textui/input_line.h"
#include "textui/label.h"

namespace kestconf {

using textui::Rect;

std::unique_ptr<textui::Dialog> MakeConfigDialog() {
  auto d = std::make_unique<textui::Dialog>(Rect{0, 0, 60, 16}, "KESTREL Configuration");
  d->SetOptions(textui::kCentred);
  // Returns the inserted view so that a label can link to it. Being an argument of the label call,
  // the control is inserted before its label.
  auto input = [&](Rect r, int max_length) {
    return d->Insert(std::make_unique<textui::InputLine>(r, max_length));
  };
  auto label = [&](Rect r, const char* text, textui::View* link) {
    d->Insert(std::make_unique<textui::Label>(r, text, link));
  };
  auto radio = [&](Rect r, std::vector<std::string> items) {
    return d->Insert(std::make_unique<textui::RadioButtons>(r, std::move(items)));
  };
  // One cluster per box, so that each has its own place in the record, independent of where it
  // stands on the screen.
  auto check = [&](Rect r, const char* item) {
    d->Insert(std::make_unique<textui::CheckBoxes>(r, std::vector<std::string>{item}));
  };

  // The order below is the file format: BbsDir, SyslogPath, TextPath,
  // ArchivePath, PurgeAge, Fate, LogFormat, Summary, UserList, Archiver,
  // Silent, Speed.
  label({1, 1, 20, 2}, "BBS main Dir.", input({1, 2, 21, 3}, 79));
  label({1, 3, 20, 4}, "Path to SYSLOG.DBF", input({1, 4, 21, 5}, 79));
  label({1, 5, 20, 6}, "Path to text files", input({1, 6, 21, 7}, 79));
  label({1, 7, 18, 8}, "Path to archives", input({1, 8, 21, 9}, 79));
  label({1, 10, 12, 11}, "Purge age,", input({12, 10, 17, 11}, 3));
  d->Insert(std::make_unique<textui::StaticText>(Rect{18, 10, 29, 11}, "days."));
  label({26, 1, 42, 2}, "SYSLOG.DBF fate",
        radio({26, 2, 42, 6}, {"Append", "Over-write", "Separate", "Delete"}));
  label({40, 6, 51, 7}, "Log format",
        radio({38, 7, 54, 11}, {"Standard", "Node List", "Multi-file", "None"}));
  // "User List" stands above "Summary" on the screen, but Summary comes
  // first in the record and so in the focus order.
  check({38, 13, 54, 14}, "Summary");
  check({38, 12, 54, 13}, "User List");
  label({47, 1, 56, 2}, "Archiver", radio({47, 2, 56, 4}, {"NONE", "ZIP"}));
  check({38, 14, 54, 15}, "Silent");
  d->Insert(std::make_unique<textui::Button>(Rect{25, 12, 35, 14}, "O~K~", textui::kCmOK,
                                             textui::ButtonKind::kDefault));
  label({1, 12, 8, 13}, "Speed:", input({9, 12, 13, 13}, 2));
  return d;
}

Command EditorApp::RunConfigDialog() {
  auto dialog = MakeConfigDialog();
  // The dialog works on a copy, so config_ keeps its old values until the result is known.
  kestrel::ConfigRecord::Bytes bytes = config_.ToBytes();
  dialog->SetData(bytes.data());
  Command result = ExecView(*dialog);
  // Every end except Cancel takes the values over into config_; nothing is written to disk here.
  if (result != textui::kCmCancel) {
    dialog->GetData(bytes.data());
    config_ = kestrel::ConfigRecord::FromBytes(bytes);
  }
  return result;
}

}  // namespace kestconf
