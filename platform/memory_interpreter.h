#pragma once
// The command interpreter of a MemoryFileSystem: it carries out the tails
// the night gives ("/c copy A B", "/c del NAME", "/c pkzip -ex -m ZIP
// FILE...", "/c pkunzip -o ZIP [DIR]") on the tree, through the tree's own
// calls, in the order kcmd, pkzip and pkunzip make them on the host, so
// each can be failed, stopped or lost to a power loss like any other call.
// A command it does not know ends with exit code 1 ("Bad command or file
// name"), as does an option it does not know.
//
// The archives are real zip files whose members are stored (not deflated),
// each with its CRC-32: pkunzip extracts stored members only (another
// method is refused as damaged), and pkzip keeps the members of an old
// archive as they are stored, whatever their method.

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"
#include "platform/memory_zip.h"  // ZipMember and the zip calls, which its tests use

namespace platform {

class MemoryFileSystem;

class MemoryInterpreter : public CommandInterpreter {
 public:
  explicit MemoryInterpreter(MemoryFileSystem& files) : files_(files) {}
  /// Logs "run TAIL" and carries the command out; returns 0 with its exit
  /// code, or the error the tree's call failed with (*exit_code -1).
  int Run(std::string_view tail, int* exit_code) override;
  std::string Name() override { return "the in-memory interpreter"; }

 private:
  int Copy(const std::vector<std::string>& words);
  int Delete(const std::vector<std::string>& words);
  int Pkzip(const std::vector<std::string>& args);
  int Pkunzip(const std::vector<std::string>& args);
  void Print(std::string line);

  MemoryFileSystem& files_;
};

}  // namespace platform
