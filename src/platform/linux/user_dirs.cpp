// The everyday folders as the desktop names them: user-dirs.dirs holds
// lines such as XDG_DOWNLOAD_DIR="$HOME/Téléchargements". A folder it names
// outside the home (or not at all) leaves the plain name in place: the scan
// walks nothing outside the home folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/linux/linux.h"

namespace platform::linux_os {

namespace {

std::string read_config(const std::string& path) {
  auto r = base::read_regular_file_start(path, 64 * 1024);
  return r.ok() ? std::move(r.value()) : std::string();
}

}  // namespace

// The folder a value names, strictly inside `home`; empty otherwise.
std::string folder_in_home(const std::string& home, std::string_view value) {
  // A NUL (the system reads a path only up to it) or another control
  // character: not a folder name the desktop wrote. "$HOME/" and a NUL
  // would name the home folder itself.
  if (base::has_control_character(value)) return "";
  std::string path;
  if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
    path = home + std::string(value.substr(5));
  } else if (!value.empty() && value[0] == '/') {
    path = std::string(value);
  } else {
    return "";
  }
  std::string clean;
  for (const std::string& part : base::split(path, "/")) {
    if (part.empty()) continue;
    if (part == "." || part == "..") return "";
    clean += "/" + part;
  }
  // Not base::strictly_under: an empty home here admits any absolute folder.
  std::string root = home;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (clean.size() <= root.size() || clean.compare(0, root.size(), root) != 0 || clean[root.size()] != '/')
    return "";
  return clean;
}

EverydayFolders user_dirs_of(const std::string& home, const std::string& config) {
  const EverydayFolders plain = plain_everyday_folders(home);
  EverydayFolders f = plain;
  static constexpr std::pair<const char*, std::string EverydayFolders::*> kKeys[] = {
      {"XDG_DOWNLOAD_DIR", &EverydayFolders::downloads},
      {"XDG_DESKTOP_DIR", &EverydayFolders::desktop},
      {"XDG_DOCUMENTS_DIR", &EverydayFolders::documents},
  };
  for (std::string line : base::split_lines(config)) {
    line = base::trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string EverydayFolders::*slot = nullptr;
    for (const auto& [name, member] : kKeys)
      if (key == name) slot = member;
    if (!slot) continue;
    std::string_view raw = std::string_view(line).substr(eq + 1);
    std::string value;
    if (!raw.empty() && raw[0] == '"') {
      bool closed = false;
      for (size_t i = 1; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
          value += raw[++i];
        } else if (raw[i] == '"') {
          closed = true;
          break;
        } else {
          value += raw[i];
        }
      }
      if (!closed) continue;
    } else {
      value = std::string(raw);
    }
    std::string folder = folder_in_home(home, value);
    // The last line for a key decides, as for the desktop's own reader.
    f.*slot = folder.empty() ? plain.*slot : folder;
  }
  return f;
}

EverydayFolders everyday_folders(const std::string& home) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string config_dir = xdg && xdg[0] == '/' ? std::string(xdg) : base::join(home, ".config");
  EverydayFolders f = user_dirs_of(home, read_config(base::join(config_dir, "user-dirs.dirs")));
  // A named folder that is a link to the home folder, or to a folder above
  // it, would have the scan take the whole home for Downloads.
  const EverydayFolders plain = plain_everyday_folders(home);
  const std::string real_home = base::real_path_or_same(home);
  for (std::string EverydayFolders::*slot :
       {&EverydayFolders::downloads, &EverydayFolders::desktop, &EverydayFolders::documents}) {
    if (f.*slot == plain.*slot) continue;
    const std::string real = base::real_path_or_same(f.*slot);
    if (real == real_home || base::strictly_under(real_home, real) || real == "/") f.*slot = plain.*slot;
  }
  return f;
}

}  // namespace platform::linux_os
