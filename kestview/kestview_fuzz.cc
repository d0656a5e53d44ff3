// libFuzzer target for kestview's readers: the input is a file as the
// command line could name it, a table or a zip of tables; it is read and
// the page built from what could be read. Built and run by kestview/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestview/untrusted_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  kestview::ReadUntrusted(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
