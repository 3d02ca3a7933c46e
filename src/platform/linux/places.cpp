// Where the Linux builds of the catalogue's applications keep the data its
// rows name by their macOS places. One row per place, looked up by the
// place's path under the home folder; the reviewed list with each entry's
// source is tests/data/linux_places.txt. A place missing here has no Linux
// counterpart: its row keeps its macOS path alone and finds nothing.
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "base/paths.h"
#include "platform/linux/linux.h"

namespace platform::linux_os {

namespace {

enum class Base { Home, Cache, Config, Data };

struct Place {
  const char* mac;  // under the home folder
  Base base;
  const char* linux_rel;  // under the base; "" for the base itself
};

// Only folders of the same data: a browser's profile folder for its
// profile folder, a tool's cache for its cache. ~/.config/<app> appears
// only where the row measures named cache parts of it, never whole.
constexpr Place kPlaces[] = {
    // The user's cache folder as a whole.
    {"Library/Caches", Base::Cache, ""},
    // Editors (Electron keeps an app's data in $XDG_CONFIG_HOME/<name>).
    {"Library/Application Support/Cursor", Base::Config, "Cursor"},
    {"Library/Application Support/Code", Base::Config, "Code"},
    {"Library/Application Support/Code - Insiders", Base::Config, "Code - Insiders"},
    {"Library/Application Support/VSCodium", Base::Config, "VSCodium"},
    {"Library/Application Support/Windsurf", Base::Config, "Windsurf"},
    {"Library/Application Support/Kiro", Base::Config, "Kiro"},
    {"Library/Application Support/Sublime Text", Base::Cache, "sublime-text"},
    {"Library/Caches/JetBrains", Base::Cache, "JetBrains"},
    {"Library/Caches/dev.zed.Zed", Base::Cache, "zed"},
    // Browsers' profile folders.
    {"Library/Application Support/Google/Chrome", Base::Config, "google-chrome"},
    {"Library/Application Support/Chromium", Base::Config, "chromium"},
    {"Library/Application Support/Microsoft Edge", Base::Config, "microsoft-edge"},
    {"Library/Application Support/BraveSoftware/Brave-Browser", Base::Config, "BraveSoftware/Brave-Browser"},
    {"Library/Application Support/Vivaldi", Base::Config, "vivaldi"},
    {"Library/Application Support/com.operasoftware.Opera", Base::Config, "opera"},
    // Everyday apps.
    {"Library/Application Support/Slack", Base::Config, "Slack"},
    {"Library/Caches/com.spotify.client", Base::Cache, "spotify"},
    // Virtual machines.
    {"Library/Containers/com.docker.docker/Data/vms", Base::Home, ".docker/desktop/vms"},
    {".local/share/containers/podman/machine", Base::Data, "containers/podman/machine"},
    {"Library/Application Support/rancher-desktop/lima", Base::Data, "rancher-desktop/lima"},
    // Developer tools.
    {"Library/Caches/Homebrew", Base::Cache, "Homebrew"},
    {"Library/Caches/Yarn", Base::Cache, "yarn"},
    {"Library/pnpm/store", Base::Data, "pnpm/store"},
    {"Library/Caches/ms-playwright", Base::Cache, "ms-playwright"},
    {"Library/Caches/electron", Base::Cache, "electron"},
    {"Library/Caches/electron-builder", Base::Cache, "electron-builder"},
    {".cache/pre-commit", Base::Cache, "pre-commit"},
    {"Library/Android/sdk/system-images", Base::Home, "Android/Sdk/system-images"},
    // Model stores and package caches that follow $XDG_CACHE_HOME.
    {".cache/huggingface", Base::Cache, "huggingface"},
    {".cache/pip", Base::Cache, "pip"},
    {".cache/uv", Base::Cache, "uv"},
    {".cache/torch", Base::Cache, "torch"},
};

// The parts of the user cache folder that are caches their programs rebuild
// on their own, each reviewed with its program's own word
// (tests/data/linux_known_caches.txt). Only these are preselected; every
// other part is offered for the user to judge, as some programs keep there
// what nothing brings back (received files, undo history, unsent edits).
constexpr const char* kKnownCaches[] = {
    // Browsers' disk caches (their profiles live elsewhere).
    "google-chrome", "google-chrome-beta", "google-chrome-unstable", "chromium", "microsoft-edge",
    "microsoft-edge-beta", "microsoft-edge-dev", "BraveSoftware", "vivaldi", "opera", "mozilla", "thunderbird",
    "epiphany",
    // The desktop and the graphics stack.
    "thumbnails", "fontconfig", "mesa_shader_cache*", "nvidia", "gstreamer-1.0", "ksycoca*", "*.kcache",
    "qtshadercache*", "tracker3",
    // Developer tools.
    "pip", "uv", "go-build", "yarn", "pnpm", "node-gyp", "node/corepack", "typescript", "pypoetry/cache",
    "pypoetry/artifacts", "bazel", "ccache", "sccache", "clangd", "golangci-lint", "black", "matplotlib",
    "vscode-cpptools", "composer", "coursier", "Cypress", "Homebrew", "electron", "electron-builder", "pre-commit",
    "deno/remote", "deno/gen", "deno/npm", "deno/deps", "deno/registries", "deno/*_cache_v*",
    // Editors' caches and indexes (their local history is held out).
    "JetBrains", "Google/AndroidStudio*", "zed", "sublime-text",
    // Everyday apps.
    "spotify",
};

}  // namespace

std::string xdg_folder(const std::string& home, const char* value, const char* fallback) {
  if (value != nullptr && value[0] == '/') {
    // Inside the home, and no control character in it (folder_in_home).
    std::string folder = folder_in_home(home, value);
    if (!folder.empty()) return folder;
  }
  return base::join(home, fallback);
}

XdgFolders xdg_folders(const std::string& home) {
  return {xdg_folder(home, std::getenv("XDG_CACHE_HOME"), ".cache"),
          xdg_folder(home, std::getenv("XDG_CONFIG_HOME"), ".config"),
          xdg_folder(home, std::getenv("XDG_DATA_HOME"), ".local/share")};
}

platform::OwnFolders own_folders(const std::string& home) {
  const XdgFolders xdg = xdg_folders(home);
  platform::OwnFolders out;
  out.kept_whole = {home, xdg.config, xdg.data, base::join(home, ".config"), base::join(home, ".local/share")};
  out.personal = user_folders(home);
  return out;
}

std::vector<std::string> known_caches() { return {std::begin(kKnownCaches), std::end(kKnownCaches)}; }

std::vector<std::string> kept_places(const std::string& home, const XdgFolders& xdg, const std::string& path) {
  std::string root = home;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
      path[root.size()] != '/')
    return {};
  const std::string_view rel = std::string_view(path).substr(root.size() + 1);
  std::vector<std::string> out;
  for (const Place& p : kPlaces) {
    if (rel != p.mac) continue;
    const std::string& base = p.base == Base::Home     ? root
                              : p.base == Base::Cache  ? xdg.cache
                              : p.base == Base::Config ? xdg.config
                                                       : xdg.data;
    std::string place = *p.linux_rel ? base::join(base, p.linux_rel) : base;
    if (place != path) out.push_back(std::move(place));
  }
  return out;
}

std::vector<std::string> kept_places(const std::string& home, const std::string& path) {
  return kept_places(home, xdg_folders(home), path);
}

}  // namespace platform::linux_os
