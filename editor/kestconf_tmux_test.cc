// The real kestconf in a real terminal: tmux runs it, the test types keys
// and reads the pane.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "processor/config.h"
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
    std::vector<std::string> args = {"new-session", "-d", "-s", "k", "-x", "80", "-y", "25", "-c", cwd};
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
  const std::string command = "'" + testsupport::Bin("kestconf") + "'; echo \"kestconf exit $?\"; sleep 60";
  ASSERT_TRUE(tmux.Start(work, command, {"LANG=C.UTF-8", "TERM=screen", "KESTREL_DRIVE_C=" + dir.path() + "/c"}));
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
  std::vector<std::u32string> rows;
  {
    std::string screen = tmux.Last();
    std::size_t start = 0;
    while (start < screen.size()) {
      std::size_t end = screen.find('\n', start);
      if (end == std::string::npos) end = screen.size();
      rows.push_back(DecodeUtf8(screen.substr(start, end - start)));
      start = end + 1;
    }
  }
  int ox = -1, oy = -1;
  for (int y = 0; y < static_cast<int>(rows.size()) && oy < 0; ++y) {
    std::size_t at = rows[static_cast<std::size_t>(y)].find(U'╔');
    if (at != std::u32string::npos) {
      ox = static_cast<int>(at);
      oy = y;
    }
  }
  // Centred on the 80 x 23 desktop between the menu bar and the status line.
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

}  // namespace
}  // namespace kestconf
