#include "platform/background_delete.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"

namespace platform {

void BackgroundDelete::Start(std::string_view dos_name) {
  std::string host;
  if (const int err = ResolveExisting(dos_name, &host); err != kOk) {
    // A name that could not be looked up may still stand: Wait says so.
    if (thread_.joinable()) thread_.join();
    if (err != kFileNotFound && err != kPathNotFound) error_ = err;
    return;
  }
  if (&CurrentFileSystem() != &HostFileSystem()) {
    // Only a host name can be made absolute; another file system deletes
    // in turn, so its calls keep their order.
    if (thread_.joinable()) thread_.join();
    error_ = DeleteFile(dos_name);
    return;
  }
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(host, error);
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
