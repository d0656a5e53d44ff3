#pragma once
// Reading the one record of kestrel.cfg, shared by kestrel and kestconf.

#include <cstddef>
#include <string_view>

#include "platform/dos_file.h"
#include "run/config.h"

namespace kestrel {

inline constexpr std::string_view kConfigName = "kestrel.cfg";

struct ConfigFileRead {
  /// The DOS error of the open (kFileNotFound when there is no file).
  int open_error = 0;
  /// The DOS error of the read or the close after a good open.
  int read_error = 0;
  /// How many bytes of the record were read.
  std::size_t length = 0;

  bool Opened() const { return open_error == 0; }
  /// The whole record was read and the file closed.
  bool Whole() const { return Opened() && read_error == 0 && length == ConfigRecord::kSize; }
};

/// Opens kestrel.cfg in the current directory in `mode` and reads its
/// record into *bytes (what was read of it, when it is short).
ConfigFileRead ReadConfigFile(ConfigRecord::Bytes* bytes, platform::OpenMode mode);

}  // namespace kestrel
