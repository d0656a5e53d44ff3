#include "platform/background_delete.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"

namespace platform {

void BackgroundDelete::Start(std::string_view dos_name) {
  std::string host;
  if (ResolveExisting(dos_name, &host) != kOk) return;
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(host, error);
  // Joined before either branch goes on: error_ is shared, and an earlier delete still running
  // could overwrite the later one's result.
  if (thread_.joinable()) thread_.join();
  if (error) {
    error_ = DeleteFile(dos_name);
    return;
  }
  // An absolute host name resolves the same whatever the current directory
  // is meanwhile.
  thread_ = std::jthread([this, path] { error_ = DeleteFile(path.string()); });
}

int BackgroundDelete::Wait() {
  // After a join the thread is no longer joinable, so a repeated Wait just returns the stored
  // error.
  if (thread_.joinable()) thread_.join();
  return error_;
}

}  // namespace platform
