#include "editor/command_line.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "editor/editor_app.h"
#include "editor/settings_text.h"
#include "platform/version.h"
#include "textui/terminal.h"

namespace kestconf {
namespace {

/// The terminal cannot show the editor, or went away under it.
constexpr int kExitTerminalRefused = 1;

/// Writes bytes as they are (values may hold any byte); false when the
/// stream did not take them.
bool WriteAll(std::FILE* stream, std::string_view bytes) {
  // The empty case skips fwrite and still flushes. The flush matters because buffered bytes may
  // fail only when they leave the buffer, as on a full disk.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}

// The result is dropped: when standard error fails there is nowhere left to report it.
void WriteErrorLine(const std::string& line) { WriteAll(stderr, line + "\n"); }

// Returns 0 only when the user quit. A terminal that cannot be opened and one that hangs up later
// give the same exit code, told apart by their messages.
int RunEditor() {
  std::string problem;
  // The terminal outlives the application, so a run-time error stop gives
  // the screen back before its line is written.
  std::unique_ptr<textui::Terminal> terminal = textui::Terminal::Open(&problem);
  if (!terminal) {
    WriteErrorLine("kestconf: " + problem);
    return kExitTerminalRefused;
  }
  bool quit = false;
  {
    // The inner block destroys the application while the terminal it was built on still exists;
    // Quitting must therefore be read before the block ends.
    EditorApp app(*terminal, *terminal, terminal->Width(), terminal->Height());
    app.Execute();
    quit = app.Quitting();
  }
  if (!quit) {
    // The input ended without a quit: the terminal hung up under the editor.
    terminal.reset();
    WriteErrorLine("kestconf: the terminal hung up; changes not saved are lost");
    return kExitTerminalRefused;
  }
  return 0;
}

/// Writes what a query produced; a stream that does not take it is a failure.
int WriteOutput(std::string_view text) {
  if (WriteAll(stdout, text)) return 0;
  WriteErrorLine("kestconf: standard output cannot be written");
  return kExitRefused;
}

}  // namespace

// Expects the arguments without the program name. The first one alone picks the action, and no
// arguments leave the default, kEdit.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) return line;
  const std::string& first = args[0];
  auto wrong = [&](std::string what) {
    line.action = CommandLine::Action::kWrong;
    line.wrong = std::move(what);
    line.assignments.clear();
    return line;
  };
  if (first == "--set") {
    if (args.size() == 1) return wrong("--set without Name=value");
    line.action = CommandLine::Action::kSet;
    // The assignments are taken unchecked, even without a "="; judging them is left to
    // SetSettings.
    line.assignments.assign(args.begin() + 1, args.end());
    return line;
  }
  if (first == "--help") {
    line.action = CommandLine::Action::kHelp;
  } else if (first == "--version") {
    line.action = CommandLine::Action::kVersion;
  } else if (first == "--print") {
    line.action = CommandLine::Action::kPrint;
  } else {
    return wrong("unknown argument \"" + first + "\"");
  }
  // Names just the first surplus argument: "--print a b" complains about "a" after --print.
  if (args.size() > 1) return wrong("unknown argument \"" + args[1] + "\" after " + first);
  return line;
}

std::string UsageLine() {
  return "usage: kestconf [--print | --set Name=value... | --help | --version]";
}

// Has no line break of its own; RunKestconf adds it.
std::string VersionLine() { return std::string("kestconf ") + platform::kSuiteVersion; }

std::string HelpText() {
  std::string text =
      "Usage: kestconf [--print | --set Name=value... | --help | --version]\n"
      "\n"
      "Edits kestrel.cfg, the settings of kestrel, in the current directory.\n"
      "\n"
      "  (no argument)        the full-screen editor (F10 opens the menu); it\n"
      "                       starts from the defaults when there is no file\n"
      "  --print              write the settings as Name=value lines (the\n"
      "                       defaults when there is no file)\n"
      "  --set Name=value...  change settings, check them as Save does, and\n"
      "                       write the file as Save would; every refusal is\n"
      "                       named, and each value Save changes is warned of\n"
      "  --help               show this text\n"
      "  --version            show the version\n"
      "\n"
      "Settings, in the order of the dialog:\n";
  // The names, two blanks in, in lines of at most 72 columns.
  std::string line = " ";
  for (const std::string& name : SettingNames()) {
    if (line.size() + 1 + name.size() > 72) {
      text += line + "\n";
      line = " ";
    }
    line += " " + name;
  }
  text += line + "\n";
  text +=
      "\n"
      "Paths with a drive letter are found through KESTREL_DRIVE_X variables:\n"
      "with KESTREL_DRIVE_C=/srv/bbs/c the path C:\\SL is /srv/bbs/c/SL.\n"
      "\n"
      "The manual: man kestconf\n";
  return text;
}

int RunKestconf(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::kEdit:
      return RunEditor();
    case CommandLine::Action::kHelp:
      return WriteOutput(HelpText());
    case CommandLine::Action::kVersion:
      return WriteOutput(VersionLine() + "\n");
    case CommandLine::Action::kWrong:
      WriteErrorLine("kestconf: " + line.wrong + "; " + UsageLine());
      return kExitUsage;
    case CommandLine::Action::kPrint: {
      std::string out;
      std::vector<std::string> messages;
      const int code = PrintSettings(&out, &messages);
      for (const std::string& m : messages) WriteErrorLine(m);
      if (code != 0) return code;
      return WriteOutput(out);
    }
    case CommandLine::Action::kSet: {
      std::vector<std::string> messages;
      // A write that fails stops inside SetSettings: what it had to say is
      // said before the stop's own line.
      struct Said {
        std::vector<std::string>& lines;
        ~Said() {
          for (const std::string& m : lines) WriteErrorLine(m);
        }
      } said{messages};
      return SetSettings(line.assignments, &messages);
    }
  }
  return 0;
}

}  // namespace kestconf
