#pragma once
// The text console: whole lines and progress dots on standard output, with
// the cursor row tracked on a model screen of 80 columns and 25 rows.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  virtual ~Console() = default;

  /// Writes text and a line end.
  void WriteLine(std::string_view text = {});
  /// Writes text at the cursor without a line end (progress dots).
  void Write(std::string_view text);
  /// Clears the screen (the terminal only when there is one; the model always).
  void Clear();
  /// Row of the cursor on the model screen, 0 to 24.
  int CursorRow() const { return row_; }
  /// A plain timed wait; output is flushed first.
  void Pause(int milliseconds);
  virtual void Flush() {}
  /// Writes one line to standard error (for the operator's log; the screen
  /// is standard output), after what the screen has so far.
  virtual void Notice(std::string_view line) { (void)line; }

 protected:
  virtual void Emit(std::string_view bytes) = 0;
  virtual void EmitClear() = 0;
  virtual void Sleep(int milliseconds) = 0;

 private:
  void Advance(char c);
  int row_ = 0;
  int column_ = 0;
};

/// The real console: standard output and real pauses.
class StdConsole : public Console {
 public:
  void Flush() override;
  void Notice(std::string_view line) override;

 protected:
  void Emit(std::string_view bytes) override;
  void EmitClear() override;
  void Sleep(int milliseconds) override;
};

/// A console for tests: records what was written ("\f" for a clear) and the
/// pauses asked for, without waiting.
class RecordingConsole : public Console {
 public:
  const std::string& Text() const { return text_; }
  const std::vector<int>& Pauses() const { return pauses_; }
  /// The lines given to Notice, each with its line end.
  const std::string& Notices() const { return notices_; }
  void Reset() {
    text_.clear();
    pauses_.clear();
    notices_.clear();
  }
  void Notice(std::string_view line) override {
    notices_ += line;
    notices_ += '\n';
  }

 protected:
  void Emit(std::string_view bytes) override { text_ += bytes; }
  void EmitClear() override { text_ += '\f'; }
  void Sleep(int milliseconds) override { pauses_.push_back(milliseconds); }

 private:
  std::string text_;
  std::vector<int> pauses_;
  std::string notices_;
};

}  // namespace platform
