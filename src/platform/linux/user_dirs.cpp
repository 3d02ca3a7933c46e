// The everyday folders as the desktop names them: user-dirs.dirs holds
// lines such as XDG_DOWNLOAD_DIR="$HOME/Téléchargements". A folder it names
// outside the home (or not at all) leaves the plain name in place: the scan
// walks nothing outside the home folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <iterator>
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

namespace {

// The eight folders user-dirs.dirs names, each with the name xdg-user-dirs
// gives it where the file names none.
constexpr std::pair<const char*, const char*> kUserDirs[] = {
    {"XDG_DESKTOP_DIR", "Desktop"},     {"XDG_DOWNLOAD_DIR", "Downloads"}, {"XDG_TEMPLATES_DIR", "Templates"},
    {"XDG_PUBLICSHARE_DIR", "Public"},  {"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_MUSIC_DIR", "Music"},
    {"XDG_PICTURES_DIR", "Pictures"},   {"XDG_VIDEOS_DIR", "Videos"},
};
constexpr size_t kUserDirCount = std::size(kUserDirs);

// Each key's folder as the file's text names it, strictly inside the home;
// empty where it names none (or one elsewhere). The last line for a key
// decides, as for the desktop's own reader.
std::array<std::string, kUserDirCount> named_user_dirs(const std::string& home, const std::string& config) {
  std::array<std::string, kUserDirCount> out;
  for (std::string line : base::split_lines(config)) {
    line = base::trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    size_t slot = kUserDirCount;
    for (size_t i = 0; i < kUserDirCount; ++i)
      if (key == kUserDirs[i].first) slot = i;
    if (slot == kUserDirCount) continue;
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
    out[slot] = folder_in_home(home, value);
  }
  return out;
}

size_t user_dir_slot(const char* key) {
  for (size_t i = 0; i < kUserDirCount; ++i)
    if (std::string_view(kUserDirs[i].first) == key) return i;
  return kUserDirCount;
}

std::string user_dirs_text(const std::string& home) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string config_dir = xdg && xdg[0] == '/' ? std::string(xdg) : base::join(home, ".config");
  return read_config(base::join(config_dir, "user-dirs.dirs"));
}

}  // namespace

EverydayFolders user_dirs_of(const std::string& home, const std::string& config) {
  const EverydayFolders plain = plain_everyday_folders(home);
  EverydayFolders f = plain;
  static constexpr std::pair<const char*, std::string EverydayFolders::*> kKeys[] = {
      {"XDG_DOWNLOAD_DIR", &EverydayFolders::downloads},
      {"XDG_DESKTOP_DIR", &EverydayFolders::desktop},
      {"XDG_DOCUMENTS_DIR", &EverydayFolders::documents},
  };
  const auto named = named_user_dirs(home, config);
  for (const auto& [key, member] : kKeys)
    if (const std::string& folder = named[user_dir_slot(key)]; !folder.empty()) f.*member = folder;
  return f;
}

std::vector<std::string> user_folders_of(const std::string& home, const std::string& config) {
  std::vector<std::string> out;
  const auto named = named_user_dirs(home, config);
  for (size_t i = 0; i < kUserDirCount; ++i) {
    const std::string plain = base::join(home, kUserDirs[i].second);
    if (!named[i].empty() && named[i] != plain) out.push_back(named[i]);
    out.push_back(plain);
  }
  return out;
}

std::vector<std::string> user_folders(const std::string& home) { return user_folders_of(home, user_dirs_text(home)); }

EverydayFolders everyday_folders(const std::string& home) {
  EverydayFolders f = user_dirs_of(home, user_dirs_text(home));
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
