/*
 * Derives the app's data folder and the user's trash folder from one base folder: XDG_DATA_HOME
 * when it is absolute, otherwise .local/share under HOME.
 */
#include <cstdlib>

#include "base/paths.h"
#include "platform/linux/linux.h"

namespace platform::linux_os {

static std::string xdg_data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home) return "";
  return base::join(home, ".local/share");
}

base::Result<std::string> data_dir() {
  std::string base_dir = xdg_data_home();
  if (base_dir.empty()) return base::err("Could not find HOME directory");
  return base::join(base_dir, "com.tolva.app");
}

// Reports a missing base folder as an empty string, where data_dir gives an error.
std::string home_trash_dir() {
  std::string base_dir = xdg_data_home();
  if (base_dir.empty()) return "";
  return base::join(base_dir, "Trash");
}

}  // namespace platform::linux_os
