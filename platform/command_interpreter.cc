/*
 * Runs command tails through the interpreter that COMSPEC names, splits a tail into words, and
 * gives the message text for a DOS error.
 */
#include "platform/command_interpreter.h"

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/process.h"

namespace platform {
namespace {

class HostCommandInterpreter : public CommandInterpreter {
 public:
  // A failed start puts -1 in *exit_code, so a program that never ran cannot be taken for one that
  // ended with 0.
  int Run(std::string_view tail, int* exit_code) override {
    int code = 0;
    // The tail reaches the interpreter whole: a cut name could name another
    // file.
    const int status = ExecuteInterpreter(GetEnvironmentValue("COMSPEC"), tail, &code);
    *exit_code = status == 0 ? code : -1;
    return status;
  }
  std::string Name() override { return GetEnvironmentValue("COMSPEC"); }
};

}  // namespace

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A run of blanks ends a word only once, so no empty words arise.
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  // Only a first word is dropped: "/C copy A /c" gives copy, A, /c. The emptiness test must come
  // first, since front() needs an element.
  if (!words.empty() && SameNameIgnoringCase(words.front(), "/c")) words.erase(words.begin());
  return words;
}

const char* CommandErrorText(int dos_error) {
  switch (dos_error) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kAccessDenied:
      return "Access denied";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kWriteProtected:
      return "Write protect error";
    case kDiskWriteError:
      return "Insufficient disk space";
    default:
      return "Copy failed";
  }
}

CommandInterpreter& HostInterpreter() {
  static HostCommandInterpreter interpreter;
  return interpreter;
}

}  // namespace platform
