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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"
#include "platform/dos_time.h"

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

/// A member of a zip archive, its data as stored.
struct ZipMember {
  std::string name;
  uint16_t method = 0;  // 0: stored
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // unpacked
  DosDateTime stamp;
  std::string data;
};

/// The CRC-32 of zip archives, continued from `crc` (0 to start).
uint32_t ZipCrc32(uint32_t crc, std::string_view bytes);
/// A stored member of `data`, its CRC and size filled.
ZipMember StoredMember(std::string name, std::string data, DosDateTime stamp);
/// The bytes of a zip archive holding `members` in order.
std::string BuildZip(const std::vector<ZipMember>& members);
/// Reads an archive's members; false, with *why, for bytes that are not a
/// whole zip archive (members' CRCs are not checked here).
bool ReadZip(std::string_view bytes, std::vector<ZipMember>* members, std::string* why);

}  // namespace platform
