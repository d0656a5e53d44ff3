/*
 * Turns one command tail into calls on the in-memory tree. Run notes the tail, splits it and picks
 * a handler by the first word; the handler prints what the user would see and answers with an exit
 * code. Nothing is kept here between runs, since all state lives in the tree behind files_.
 */
#include "platform/memory_interpreter.h"

#include <string>
#include <utility>

#include "platform/command_interpreter.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/memory_archivers.h"
#include "platform/memory_file_system.h"

namespace platform {

int MemoryInterpreter::Run(std::string_view tail, int* exit_code) {
  *exit_code = -1;
  // This is the one return that leaves the exit code at -1. A later failure, such as a refused
  // copy, becomes exit code 1 and a printed line while Run itself returns kOk.
  if (int err = files_.NoteRun(tail)) return err;
  const std::vector<std::string> words = SplitCommandTail(tail);
  if (words.empty()) {
    *exit_code = 0;
    return kOk;
  }
  const std::string& command = words.front();
  const std::vector<std::string> args(words.begin() + 1, words.end());
  if (SameNameIgnoringCase(command, "copy")) {
    *exit_code = Copy(words);
  } else if (SameNameIgnoringCase(command, "del")) {
    *exit_code = Delete(words);
  } else if (SameNameIgnoringCase(command, "pkzip")) {
    *exit_code = Pkzip(args);
  } else if (SameNameIgnoringCase(command, "pkunzip")) {
    *exit_code = Pkunzip(args);
  } else {
    Print("Bad command or file name");
    *exit_code = 1;
  }
  return kOk;
}

void MemoryInterpreter::Print(std::string line) { files_.NotePrinted(std::move(line)); }

int MemoryInterpreter::Copy(const std::vector<std::string>& words) {
  // The command word is still in the list, so "copy A B" counts 3.
  if (words.size() != 3) {
    Print(words.size() < 3 ? "Required parameter missing" : "Too many parameters");
    Print(kNoFilesCopied);
    return 1;
  }
  const std::string& source = words[1];
  std::string dest = words[2];
  if (files_.IsSymbolicLink(dest)) {
    Print(CommandErrorText(kAccessDenied));
    Print(kNoFilesCopied);
    return 1;
  }
  uint8_t attributes = 0;
  if (files_.GetAttributes(dest, &attributes) == kOk && (attributes & kAttrDirectory) != 0) {
    // Into the directory, under the source's name as it stands.
    std::string host;
    // A source that cannot be resolved keeps its typed name, and CopyFile below reports the error.
    if (files_.ResolveExisting(source, &host) != kOk) host = source;
    std::string base(BaseName(host));
    // Without a separator the base is the whole name, so the drive goes: C:X.DBF into C:\LOG
    // becomes C:\LOG\X.DBF.
    if (base.size() == host.size() && HasDriveLetter(base)) base = base.substr(2);
    dest += "\\" + base;
  }
  // Compared after the name is completed, so copying a file into its own directory is caught too.
  if (files_.SameFile(source, dest)) {
    Print("File cannot be copied onto itself");
    Print(kNoFilesCopied);
    return 1;
  }
  if (int err = files_.CopyFile(source, dest)) {
    Print(CommandErrorText(err));
    Print(kNoFilesCopied);
    return 1;
  }
  Print(kFilesCopied);
  return 0;
}

int MemoryInterpreter::Delete(const std::vector<std::string>& words) {
  if (words.size() != 2) {
    Print(words.size() < 2 ? "Required parameter missing" : "Too many parameters");
    return 1;
  }
  const int err = files_.DeleteFile(words[1]);
  if (err == kOk) return 0;
  Print(err == kFileNotFound || err == kPathNotFound ? "File not found" : CommandErrorText(err));
  return 1;
}

int MemoryInterpreter::Pkzip(const std::vector<std::string>& args) {
  return RunPkzip(
      files_, [this](std::string line) { Print(std::move(line)); }, args);
}

int MemoryInterpreter::Pkunzip(const std::vector<std::string>& args) {
  return RunPkunzip(
      files_, [this](std::string line) { Print(std::move(line)); }, args);
}

}  // namespace platform
