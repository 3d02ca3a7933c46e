/*
 * Tests entries against a fixed list of one- or two-part names, given either as a folder and name
 * or as a whole path.
 */
#include "removal/protected_names.h"

#include <string>
#include <string_view>

#include "base/paths.h"

namespace removal {

namespace {

constexpr const char* kProtectedNames[] = {
    "globalStorage/state.vscdb",
    "globalStorage/state.vscdb.backup",
    "claude-code-sessions",
};

}  // namespace

bool is_protected_entry(const std::string& folder, const struct stat&, const std::string& name) {
  // The joined form needs folder to be exactly globalStorage; a longer path ending in it does not
  // match.
  for (const char* protected_name : kProtectedNames)
    if (name == protected_name || folder + "/" + name == protected_name) return true;
  return false;
}

bool is_protected(const std::string& path) {
  const std::string p = base::normalize_for_compare(path);
  // In /a/globalStorage/state.vscdb.backup the first name is found at 3 but a dot follows it, so
  // the match comes from the second name.
  for (const std::string_view name : kProtectedNames) {
    if (p == name) return true;
    // The name as a whole last part, or whole parts inside the path.
    for (size_t at = p.find(name); at != std::string::npos; at = p.find(name, at + 1))
      if (at > 0 && p[at - 1] == '/' && (at + name.size() == p.size() || p[at + name.size()] == '/')) return true;
  }
  return false;
}

}  // namespace removal
