// The real kestconf in a real terminal: tmux runs it, the test types keys
// and reads the pane.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run/config.h"
#include "tests/support/test_env.h"

namespace kestconf {
namespace {

using testsupport::Run;

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t ch = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k) {
      ch = (ch << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    out.push_back(ch);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

/// The pane's lines as characters.
std::vector<std::u32string> Rows(const std::string& screen) {
  std::vector<std::u32string> rows;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    rows.push_back(DecodeUtf8(screen.substr(start, end - start)));
    start = end + 1;
  }
  return rows;
}

struct Cell {
  int x = -1;
  int y = -1;
  bool operator==(const Cell&) const = default;
};

/// Where a text first stands on the screen, or {-1, -1}.
Cell Find(const std::vector<std::u32string>& rows, const std::u32string& text) {
  for (std::size_t y = 0; y < rows.size(); ++y) {
    std::size_t at = rows[y].find(text);
    if (at != std::u32string::npos) return {static_cast<int>(at), static_cast<int>(y)};
  }
  return {};
}

/// Up to `length` characters from a cell on (fewer at the line's end).
std::u32string At(const std::vector<std::u32string>& rows, Cell at, std::size_t length) {
  if (at.y < 0 || at.y >= static_cast<int>(rows.size())) return {};
  const std::u32string& row = rows[static_cast<std::size_t>(at.y)];
  if (at.x < 0 || at.x >= static_cast<int>(row.size())) return {};
  return row.substr(static_cast<std::size_t>(at.x), length);
}

/// One tmux server of its own (its own socket), killed at the end.
class TmuxSession {
 public:
  TmuxSession() {
    static std::atomic<int> counter{0};
    socket_ = "kestconf-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  }
  ~TmuxSession() { Tmux({"kill-server"}); }

  testsupport::RunResult Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-L", socket_, "-u", "-f", "/dev/null"});
    testsupport::RunOptions options;
    options.env["LANG"] = "C.UTF-8";
    options.timeout_seconds = 20;
    return Run("/usr/bin/tmux", args, options);
  }
  bool Start(const std::string& cwd, const std::string& command,
             const std::vector<std::string>& env) {
    std::vector<std::string> args = {"new-session", "-d", "-s", "k",  "-x",
                                     "80",          "-y", "24", "-c", cwd};
    for (const std::string& e : env) {
      args.push_back("-e");
      args.push_back(e);
    }
    args.push_back(command);
    return Tmux(args).exit_code == 0;
  }
  void Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"send-keys", "-t", "k"});
    Tmux(keys);
  }
  void Literal(const std::string& text) { Tmux({"send-keys", "-t", "k", "-l", text}); }
  /// Raw bytes, as a terminal would send them (a Latin-1 byte, a mouse report).
  void Bytes(const std::string& bytes) {
    std::vector<std::string> args = {"send-keys", "-t", "k", "-H"};
    char hex[3];
    for (char c : bytes) {
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
      args.push_back(hex);
    }
    Tmux(args);
  }
  /// A left-button click on a cell: press and release as an xterm reports them.
  void Click(int x, int y) {
    const std::string at = {static_cast<char>(x + 33), static_cast<char>(y + 33)};
    Bytes("\x1b[M " + at);
    Bytes("\x1b[M#" + at);
  }
  void Resize(int width, int height) {
    Tmux({"resize-window", "-t", "k", "-x", std::to_string(width), "-y", std::to_string(height)});
  }
  std::string Capture() { return Tmux({"capture-pane", "-p", "-t", "k"}).out; }
  /// Polls the pane until it shows (or, with present false, no longer shows) text.
  bool WaitFor(const std::string& text, bool present = true, int timeout_ms = 15000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      last_ = Capture();
      if ((last_.find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  /// Polls the pane until its rows pass a test.
  bool WaitForRows(const std::function<bool(const std::vector<std::u32string>&)>& ok,
                   int timeout_ms = 15000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      last_ = Capture();
      if (ok(Rows(last_))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  const std::string& Last() const { return last_; }

 private:
  std::string socket_;
  std::string last_;
};

bool WaitForFileSize(const std::string& path, std::size_t size, int timeout_ms = 15000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (testsupport::FileExists(path) && testsupport::ReadFile(path).size() == size) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Placed {
  int x;  // relative to the dialog's top-left corner
  int y;
  const char* text;
};

// Where the dialog's controls show, from their bounds: labels and input
// lines start one column in; cluster items put their box one column in, one
// line per item; the 10-wide button centres "OK" on its 9-column face.
const Placed kPlaced[] = {
    {0, 0, "╔═[■]"},
    {19, 0, "KESTREL Configuration"},
    {59, 0, "╗"},
    {2, 1, "BBS main Dir."},
    {2, 2, "C:\\BBS"},
    {2, 3, "Path to SYSLOG.DBF"},
    {2, 4, "C:\\SL"},
    {2, 5, "Path to text files"},
    {2, 6, "C:\\SL\\LOG"},
    {2, 7, "Path to archives"},
    {2, 8, "C:\\SL\\ARCHIVES"},
    {2, 10, "Purge age,"},
    {13, 10, "7"},
    {18, 10, "days."},
    {27, 1, "SYSLOG.DBF fate"},
    {27, 2, "( ) Append"},
    {27, 3, "( ) Over-write"},
    {27, 4, "( ) Separate"},
    {27, 5, "(•) Delete"},
    {41, 6, "Log format"},
    {39, 7, "( ) Standard"},
    {39, 8, "(•) Node List"},
    {39, 9, "( ) Multi-file"},
    {39, 10, "( ) None"},
    {39, 12, "[X] User List"},
    {39, 13, "[X] Summary"},
    {39, 14, "[X] Silent"},
    {48, 1, "Archiver"},
    {48, 2, "(•) NONE"},
    {48, 3, "( ) ZIP"},
    {28, 12, "OK"},
    {2, 12, "Speed:"},
    {10, 12, "0"},
    {0, 15, "╚"},
};

TEST(KestconfTmuxTest, ConfigureSaveExitAndTheDialogOnScreen) {
  testsupport::TempDir dir;
  for (const char* d : {"c/SL/LOG", "c/SL/ARCHIVES", "work"}) testsupport::MakeDirs(dir / d);
  const std::string work = dir / "work";
  TmuxSession tmux;
  const std::string command =
      "'" + testsupport::Bin("kestconf") + "'; echo \"kestconf exit $?\"; sleep 60";
  ASSERT_TRUE(tmux.Start(work, command,
                         {"LANG=C.UTF-8", "TERM=screen", "KESTREL_DRIVE_C=" + dir.path() + "/c"}));
  ASSERT_TRUE(tmux.WaitFor("Alt-X Exit")) << tmux.Last();

  tmux.Keys({"F10"});
  ASSERT_TRUE(tmux.WaitFor("Configure")) << tmux.Last();
  tmux.Keys({"c"});
  ASSERT_TRUE(tmux.WaitFor("KESTREL Configuration")) << tmux.Last();
  // From the speed field, Tab to the first path: its text is selected, so
  // typing replaces it.
  tmux.Keys({"Tab"});
  tmux.Literal("C:\\BBS");
  ASSERT_TRUE(tmux.WaitFor("C:\\BBS")) << tmux.Last();

  // The dialog as the terminal shows it.
  const std::vector<std::u32string> rows = Rows(tmux.Last());
  const Cell corner = Find(rows, U"╔");
  const int ox = corner.x;
  const int oy = corner.y;
  // Centred on the 80 x 22 desktop between the menu bar and the status line
  // of the 80 x 24 terminal.
  EXPECT_EQ(ox, 10);
  EXPECT_EQ(oy, 4);
  ASSERT_GE(oy, 0);
  for (const Placed& p : kPlaced) {
    std::u32string want = DecodeUtf8(p.text);
    std::size_t y = static_cast<std::size_t>(oy + p.y);
    ASSERT_LT(y, rows.size());
    std::u32string got = rows[y].substr(static_cast<std::size_t>(ox + p.x), want.size());
    EXPECT_EQ(got, want) << p.text << " at " << p.x << "," << p.y;
  }

  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("KESTREL Configuration", false)) << tmux.Last();
  tmux.Keys({"F10"});
  ASSERT_TRUE(tmux.WaitFor("Save")) << tmux.Last();
  tmux.Keys({"s"});
  const std::string cfg = work + "/kestrel.cfg";
  ASSERT_TRUE(WaitForFileSize(cfg, 339)) << tmux.Capture();
  tmux.Keys({"M-x"});
  ASSERT_TRUE(tmux.WaitFor("Quit now?")) << tmux.Last();
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor("kestconf exit 0")) << tmux.Last();

  kestrel::ConfigRecord expected = kestrel::ConfigRecord::Defaults();
  expected.BbsDir.Set("C:\\BBS");
  auto bytes = expected.ToBytes();
  EXPECT_EQ(testsupport::ReadFile(cfg), std::string(bytes.begin(), bytes.end()));
}

TEST(KestconfTmuxTest, ShortFileStopsWithRuntimeError100) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "kestrel.cfg", std::string(100, 'x'));
  TmuxSession tmux;
  const std::string command =
      "'" + testsupport::Bin("kestconf") + "' 2>err.txt; echo \"kestconf exit $?\"; sleep 60";
  ASSERT_TRUE(tmux.Start(dir.path(), command, {"LANG=C.UTF-8", "TERM=screen"}));
  ASSERT_TRUE(tmux.WaitFor("kestconf exit 100")) << tmux.Last();
  EXPECT_EQ(testsupport::ReadFile(dir / "err.txt").rfind("Runtime error 100 at ", 0), 0u);
  EXPECT_EQ(testsupport::ReadFile(dir / "kestrel.cfg"), std::string(100, 'x'));
}

/// kestconf in tmux at 80 x 24, started in a fresh work directory with drive
/// C: mapped to a directory holding the default paths (so Save passes its
/// checks). Standard error goes to err.txt beside kestrel.cfg. `prepare`
/// runs on the work directory before the editor starts.
struct EditorInTmux {
  explicit EditorInTmux(const std::string& lang = "C.UTF-8", const std::string& term = "screen",
                        const std::function<void(const std::string&)>& prepare = nullptr) {
    for (const char* d : {"c/SL/LOG", "c/SL/ARCHIVES", "work"}) testsupport::MakeDirs(dir / d);
    if (prepare) prepare(work);
    // tmux gives the pane its own TERM, so the command sets the type.
    const std::string command = "TERM=" + term + " '" + testsupport::Bin("kestconf") +
                                "' 2>err.txt; echo \"kestconf exit $?\"; sleep 60";
    started = tmux.Start(
        work, command, {"LANG=" + lang, "LC_ALL=" + lang, "KESTREL_DRIVE_C=" + dir.path() + "/c"});
  }
  std::string Cfg() const { return work + "/kestrel.cfg"; }
  std::string Err() const { return testsupport::ReadFile(work + "/err.txt"); }

  /// Opens the dialog and types text into the first path in place of its own.
  bool TypeIntoFirstPath(const std::string& text) {
    tmux.Keys({"F10"});
    if (!tmux.WaitFor("Configure")) return false;
    tmux.Keys({"c"});
    if (!tmux.WaitFor("KESTREL Configuration")) return false;
    tmux.Keys({"Tab"});  // from the speed field to the first path, selected
    tmux.Literal(text);
    return tmux.WaitFor(text);
  }
  /// OK in the dialog, then Save; true when kestrel.cfg was written.
  bool OkAndSave() {
    tmux.Keys({"Enter"});
    if (!tmux.WaitFor("KESTREL Configuration", false)) return false;
    tmux.Keys({"F10"});
    if (!tmux.WaitFor("Save")) return false;
    tmux.Keys({"s"});
    return WaitForFileSize(Cfg(), 339);
  }
  std::string SavedBbsDir() const {
    std::string bytes = testsupport::ReadFile(Cfg());
    kestrel::ConfigRecord::Bytes b{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
    return kestrel::ConfigRecord::FromBytes(b).BbsDir.Value();
  }
  /// Exit, "Quit now?" answered Yes: the program ends with 0.
  bool QuitWithYes() {
    tmux.Keys({"M-x"});
    if (!tmux.WaitFor("Quit now?")) return false;
    tmux.Keys({"y"});
    return tmux.WaitFor("kestconf exit 0");
  }

  testsupport::TempDir dir;
  const std::string work = dir / "work";
  TmuxSession tmux;
  bool started = false;
};

TEST(KestconfTmuxTest, AnUndecodableByteEndsNothingAndTypesItself) {
  struct Case {
    const char* lang;
    const char* shown;  // the byte, then an X, in the first path
  } cases[] = {
      {"C.UTF-8", "\xC3\xA9X"},  // a Latin-1 é is no UTF-8; shown as the é it is
      {"C", "?X"},               // any byte past ASCII; shown as ?
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    EditorInTmux e(c.lang);
    ASSERT_TRUE(e.started);
    ASSERT_TRUE(e.tmux.WaitFor("Alt-X Exit")) << e.tmux.Last();
    // The byte with F10 right behind it: the menu opens, nothing ends.
    e.tmux.Bytes("\xE9");
    e.tmux.Keys({"F10"});
    ASSERT_TRUE(e.tmux.WaitFor("Configure")) << e.tmux.Last();
    e.tmux.Keys({"Escape"});
    ASSERT_TRUE(e.tmux.WaitFor("Configure", false)) << e.tmux.Last();
    // In an input line the byte is a character: stored as that byte.
    ASSERT_TRUE(e.TypeIntoFirstPath("A")) << e.tmux.Last();
    e.tmux.Bytes("\xE9");
    e.tmux.Literal("X");
    ASSERT_TRUE(e.tmux.WaitFor(std::string("A") + c.shown)) << e.tmux.Last();
    ASSERT_TRUE(e.OkAndSave()) << e.tmux.Last();
    EXPECT_EQ(e.SavedBbsDir(), "A\xE9X");
    ASSERT_TRUE(e.QuitWithYes()) << e.tmux.Last();
  }
}

TEST(KestconfTmuxTest, ClickThenResizeKeepsTheEditorAndTheMouse) {
  EditorInTmux e;
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.tmux.WaitFor("Alt-X Exit")) << e.tmux.Last();
  e.tmux.Click(40, 12);  // on the desktop
  e.tmux.Resize(100, 30);
  // Drawn again for the new size: the desktop 100 wide, the status line last.
  ASSERT_TRUE(e.tmux.WaitForRows([](const std::vector<std::u32string>& rows) {
    return rows.size() == 30 && rows[1] == std::u32string(100, U'░') &&
           At(rows, {0, 29}, 11) == U" Alt-X Exit";
  })) << e.tmux.Last();
  e.tmux.Click(2, 0);  // the menu's title
  ASSERT_TRUE(e.tmux.WaitFor("Configure")) << e.tmux.Last();
  e.tmux.Keys({"Escape"});
  ASSERT_TRUE(e.tmux.WaitFor("Configure", false)) << e.tmux.Last();
  // The question is still asked, centred on the 100 x 28 desktop.
  e.tmux.Keys({"M-x"});
  ASSERT_TRUE(e.tmux.WaitForRows([](const std::vector<std::u32string>& rows) {
    return At(rows, {32, 11}, 1) == U"╔" && Find(rows, U"Quit now?").y == 13;
  })) << e.tmux.Last();
  e.tmux.Keys({"y"});
  ASSERT_TRUE(e.tmux.WaitFor("kestconf exit 0")) << e.tmux.Last();
}

TEST(KestconfTmuxTest, AResizeDrawsTheOpenDialogCentredWithItsText) {
  EditorInTmux e;
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.tmux.WaitFor("Alt-X Exit")) << e.tmux.Last();
  ASSERT_TRUE(e.TypeIntoFirstPath("C:\\KEPT")) << e.tmux.Last();
  struct Size {
    int width;
    int height;
    Cell corner;  // the 60 x 16 dialog, centred on lines 1 to height - 2
  } sizes[] = {{100, 30, {20, 7}},
               {81, 26, {10, 5}},
               {120, 40, {30, 12}},
               {80, 25, {10, 4}},
               {80, 24, {10, 4}}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    e.tmux.Resize(size.width, size.height);
    ASSERT_TRUE(e.tmux.WaitForRows([&](const std::vector<std::u32string>& rows) {
      return static_cast<int>(rows.size()) == size.height && At(rows, size.corner, 1) == U"╔" &&
             At(rows, {size.corner.x + 2, size.corner.y + 2}, 7) == U"C:\\KEPT";
    })) << e.tmux.Last();
  }
  ASSERT_TRUE(e.OkAndSave()) << e.tmux.Last();
  EXPECT_EQ(e.SavedBbsDir(), "C:\\KEPT");
  ASSERT_TRUE(e.QuitWithYes()) << e.tmux.Last();
}

TEST(KestconfTmuxTest, BelowTheMinimumOneLineUntilItGrowsAndNoEditLost) {
  EditorInTmux e;
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.tmux.WaitFor("Alt-X Exit")) << e.tmux.Last();
  ASSERT_TRUE(e.TypeIntoFirstPath("C:\\EDIT")) << e.tmux.Last();
  for (auto [width, height] : {std::pair{70, 20}, std::pair{79, 24}, std::pair{80, 23}}) {
    e.tmux.Resize(width, height);
    const std::u32string notice =
        DecodeUtf8("Needs a screen of at least 80x24 (now " + std::to_string(width) + "x" +
                   std::to_string(height) + ").");
    ASSERT_TRUE(e.tmux.WaitForRows([&](const std::vector<std::u32string>& rows) {
      if (rows.empty() || rows[0] != notice) return false;
      for (std::size_t y = 1; y < rows.size(); ++y) {
        if (!rows[y].empty()) return false;
      }
      return true;
    })) << e.tmux.Last();
    // An Esc now would cancel the dialog unseen: it is dropped.
    e.tmux.Keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  e.tmux.Resize(80, 24);
  ASSERT_TRUE(e.tmux.WaitForRows([](const std::vector<std::u32string>& rows) {
    return At(rows, {10, 4}, 1) == U"╔" && At(rows, {12, 6}, 7) == U"C:\\EDIT";
  })) << e.tmux.Last();
  ASSERT_TRUE(e.OkAndSave()) << e.tmux.Last();
  EXPECT_EQ(e.SavedBbsDir(), "C:\\EDIT");
  ASSERT_TRUE(e.QuitWithYes()) << e.tmux.Last();
}

TEST(KestconfTmuxTest, EveryBoxIsWholeOnAnEightyByTwentyFourTerminal) {
  // Saved settings whose SYSLOG.DBF path is on a drive without a mapping,
  // so Save shows box 3 with its cause.
  EditorInTmux e("C.UTF-8", "screen", [](const std::string& work) {
    kestrel::ConfigRecord c = kestrel::ConfigRecord::Defaults();
    c.SyslogPath.Set("R:\\SL");
    auto b = c.ToBytes();
    testsupport::WriteFile(work + "/kestrel.cfg", std::string(b.begin(), b.end()));
  });
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.tmux.WaitFor("Alt-X Exit")) << e.tmux.Last();
  struct BoxCase {
    const char* name;
    std::vector<std::string> keys;  // what opens it
    Cell top_left;
    int bottom;          // the line of its lower frame
    const char* inside;  // a text it shows, on the line given
    int inside_line;
  } cases[] = {
      {"the configuration dialog", {"F10", "c"}, {10, 4}, 19, "[X] Silent", 18},
      {"Info", {"F10", "i"}, {20, 6}, 16, "KESTREL, 1.0", 6},
      {"the quit question", {"M-x"}, {22, 8}, 14, "Quit now?", 10},
      {"error box 3 with its cause", {"F10", "s"}, {20, 6}, 17, "KESTREL_DRIVE_R is not set", 15},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    e.tmux.Keys(c.keys);
    ASSERT_TRUE(e.tmux.WaitForRows([&](const std::vector<std::u32string>& rows) {
      return rows.size() == 24 && At(rows, c.top_left, 1) == U"╔" &&
             At(rows, {c.top_left.x, c.bottom}, 1) == U"╚" &&
             Find(rows, DecodeUtf8(c.inside)).y == c.inside_line &&
             At(rows, {0, 0}, 6) == U"  Menu" && At(rows, {0, 23}, 11) == U" Alt-X Exit";
    })) << e.tmux.Last();
    e.tmux.Keys({"Escape"});
    ASSERT_TRUE(e.tmux.WaitForRows([&](const std::vector<std::u32string>& rows) {
      return At(rows, c.top_left, 1) == U"░";
    })) << e.tmux.Last();
  }
  ASSERT_TRUE(e.QuitWithYes()) << e.tmux.Last();
  EXPECT_EQ(e.Err(), "");
}

TEST(KestconfTmuxTest, AReadOnlyFileIsNamedOnTheStatusLine) {
  EditorInTmux e("C.UTF-8", "screen", [](const std::string& work) {
    testsupport::WriteFile(work + "/kestrel.cfg", std::string(339, 'x'));
    testsupport::SetReadOnly(work + "/kestrel.cfg", true);
  });
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.tmux.WaitForRows([](const std::vector<std::u32string>& rows) {
    return rows.size() == 24 &&
           rows[23].rfind(
               U" Alt-X Exit │ kestrel.cfg is read-only: showing the defaults; Save "
               U"will fail",
               0) == 0;
  })) << e.tmux.Last();
  ASSERT_TRUE(e.QuitWithYes()) << e.tmux.Last();
  testsupport::SetReadOnly(e.Cfg(), false);
  EXPECT_EQ(testsupport::ReadFile(e.Cfg()), std::string(339, 'x'));
}

TEST(KestconfTmuxTest, ADumbTerminalIsRefusedBeforeTheScreenIsTouched) {
  EditorInTmux e("C.UTF-8", "dumb");
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.tmux.WaitFor("kestconf exit 1")) << e.tmux.Last();
  EXPECT_EQ(Rows(e.tmux.Last())[0], U"kestconf exit 1");  // nothing drawn before it
  EXPECT_EQ(e.Err(),
            "kestconf: the terminal type \"dumb\" cannot move the cursor, so the screen cannot "
            "be drawn\n");
  EXPECT_FALSE(testsupport::FileExists(e.Cfg()));
}

TEST(KestconfTmuxTest, ATerminalThatHangsUpEndsTheEditor) {
  // With the hang-up signal ignored the editor itself finds the terminal
  // gone: it ends and says so rather than reading a dead terminal for ever.
  testsupport::TempDir dir;
  TmuxSession tmux;
  const std::string command = "sh -c 'trap \"\" HUP; echo $$ >pid; exec \"" +
                              testsupport::Bin("kestconf") + "\" 2>err.txt'";
  ASSERT_TRUE(tmux.Start(dir.path(), command, {"LANG=C.UTF-8"}));
  ASSERT_TRUE(tmux.WaitFor("Alt-X Exit")) << tmux.Last();
  const pid_t pid = static_cast<pid_t>(std::stol(testsupport::ReadFile(dir / "pid")));
  tmux.Tmux({"kill-server"});
  const std::string expected = "kestconf: the terminal hung up; changes not saved are lost\n";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (testsupport::ReadFile(dir / "err.txt") != expected &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "err.txt"), expected);
  // Gone, or a zombie that nobody reaps (the tmux server that started it is).
  auto running = [&] {
    const std::string proc = "/proc/" + std::to_string(pid) + "/stat";
    if (!testsupport::FileExists(proc)) return false;
    std::string stat = testsupport::ReadFile(proc);
    std::size_t state = stat.rfind(") ");
    return state != std::string::npos && stat[state + 2] != 'Z';
  };
  while (running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (running()) {
    ADD_FAILURE() << "kestconf still runs";
    ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace kestconf
