#include "app/state_files.h"

#include "base/atomic_file.h"
#include "base/paths.h"
#include "platform/platform.h"

namespace app {

base::Result<std::string> state_file(std::string_view name) {
  const auto& hook = platform::services().data_dir;
  if (!hook) return base::err("no local data folder");
  auto dir = hook();
  if (!dir) return base::err(dir.error());
  base::Status made = base::make_dirs(*dir, 0700);
  if (!made) return base::err(made.error());
  return base::join(*dir, name);
}

base::Status write_state_file(const std::string& path, std::string_view contents) {
  return base::write_file_atomic(path, contents, 0600);
}

}  // namespace app
