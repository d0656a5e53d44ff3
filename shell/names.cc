/*
 * Finds a name's last part in one forward scan; "DIR\" gives an empty string.
 */
#include "shell/names.h"

namespace shell {

std::string BaseName(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsSeparator(name[i])) start = i + 1;
  }
  return std::string(name.substr(start));
}

}  // namespace shell
