/*
 * Answers two yes-or-no questions from names, one property list and one tool run. The installer
 * test splits the path into components, compares all but the last with the applications folder,
 * checks the last as a name, and only then reads the bundle's property list. The Xcode test asks
 * the command-line tool first and lists the application folders only if that gives no match.
 */
#include "scan/installer_checks.h"

#include <dirent.h>

#include "base/plist.h"
#include "base/text.h"
#include "base/tool_runner.h"

namespace {

// Path components as path comparison sees them: repeated separators and
// "." components after the first are dropped, a leading "/" is its own
// component.
std::vector<std::string_view> components(std::string_view p) {
  // "/Applications/./X.app/" becomes "/", "Applications", "X.app". A ".." is kept and not
  // resolved, so a path going through one doesn't equal the plain folder.
  std::vector<std::string_view> out;
  size_t i = 0;
  if (!p.empty() && p.front() == '/') {
    out.push_back("/");
    i = 1;
  }
  while (i <= p.size()) {
    size_t slash = p.find('/', i);
    if (slash == std::string_view::npos) slash = p.size();
    std::string_view c = p.substr(i, slash - i);
    i = slash + 1;
    if (c.empty()) continue;
    if (c == "." && !out.empty()) continue;
    out.push_back(c);
  }
  return out;
}

size_t char_count(std::string_view utf8) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é", two bytes, counts as
  // one.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

namespace installer_checks {

bool is_macos_installer_app_in(std::string_view path, std::string_view applications_dir) {
  std::vector<std::string_view> parts = components(path);
  // A last component that is "/" or ".." has no file name to test.
  if (parts.size() < 2 || parts.back() == ".." || parts.back() == "/") return false;
  std::string_view name = parts.back();
  parts.pop_back();
  // The whole parent must match, so an app in a subfolder of the applications folder is refused.
  if (parts != components(applications_dir)) return false;

  if (!base::is_valid_utf8(name) || name.size() <= 13 || !base::starts_with(name, "Install macOS ") ||
      !base::ends_with(name, ".app"))
    return false;

  std::string plist(path);
  while (plist.size() > 1 && plist.back() == '/') plist.pop_back();
  plist += "/Contents/Info.plist";
  auto info = base::read_plist_file(plist);
  if (!info.ok() || !info->is_dictionary()) return false;
  auto id = info->string_at("CFBundleIdentifier");
  return id && base::starts_with(*id, "com.apple.InstallAssistant");
}

bool is_macos_installer_app(std::string_view path) { return is_macos_installer_app_in(path, "/Applications"); }


bool xcode_is_installed_in(const std::vector<std::string>& app_dirs) {
  // A run that doesn't complete isn't a no: the folders are still searched.
  base::ToolOptions opts;
  opts.timeout = std::chrono::seconds(10);
  base::ToolRun r = base::run_tool("xcode-select", {"-p"}, opts);
  if (r.completed() && base::contains(base::lossy_utf8(r.out), ".app/Contents/Developer")) return true;

  for (const auto& dir : app_dirs) {
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
      std::string name = base::lossy_utf8(e->d_name);
      // Only the name counts, so "Xcode-beta.app" matches as well as "Xcode.app".
      if (char_count(name) > 4 && base::starts_with(name, "Xcode") && base::ends_with(name, ".app")) {
        // Leaves the loop rather than returning, so that the folder is closed on both outcomes.
        found = true;
        break;
      }
    }
    closedir(d);
    if (found) return true;
  }
  return false;
}

bool xcode_is_installed() { return xcode_is_installed_in({"/Applications", "/System/Applications"}); }

}  // namespace installer_checks
