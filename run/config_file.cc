/*
 * Reads the kestrel.cfg record and reports the open error, the read error and the length
 * separately, so a caller can tell a missing file from a short one.
 */
#include "run/config_file.h"

namespace kestrel {

ConfigFileRead ReadConfigFile(ConfigRecord::Bytes* bytes, platform::OpenMode mode) {
  ConfigFileRead result;
  platform::DosFile file;
  result.open_error = file.Open(kConfigName, mode, platform::ShareMode::kDenyNone);
  if (!result.Opened()) return result;
  int err = 0;
  // A read may deliver less than was asked for; only an error or zero bytes ends the loop early.
  while (result.length < bytes->size()) {
    std::size_t got = 0;
    err = file.Read(bytes->data() + result.length, bytes->size() - result.length, &got);
    if (err != 0 || got == 0) break;
    result.length += got;
  }
  const int close_error = file.Close();
  result.read_error = err != 0 ? err : close_error;
  return result;
}

}  // namespace kestrel
