#pragma once
// The command interpreter that the night's copies, deletes and archivers run
// through: the one COMSPEC names in a run, a stand-in in a test
// (MemoryFileSystem's, which carries the tails out on its own tree).

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  /// Runs one command tail ("/c copy A B") and waits for it. Returns 0 when
  /// the interpreter was started and has ended, otherwise the DOS error of
  /// starting it (2, 5, 8); *exit_code then receives its own exit code.
  virtual int Run(std::string_view tail, int* exit_code) = 0;
  /// The interpreter as a cause line names it (COMSPEC's value in a run);
  /// empty when none is set.
  virtual std::string Name() = 0;
};

/// The interpreter COMSPEC names, read at each call: ExecuteInterpreter.
CommandInterpreter& HostInterpreter();

/// The words of a command tail as kcmd reads them: split at blanks, a
/// leading "/c" dropped; nothing else is interpreted.
std::vector<std::string> SplitCommandTail(std::string_view tail);

/// What kcmd's copy prints after it, and kcmd's words for a DOS error.
inline constexpr const char* kFilesCopied = "        1 file(s) copied";
inline constexpr const char* kNoFilesCopied = "        0 file(s) copied";
const char* CommandErrorText(int dos_error);

}  // namespace platform
