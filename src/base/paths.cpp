/*
 * Splits, joins and compares paths purely by their bytes, so "..", "." and links stay as written.
 * file_name and parent cut at the last slash once strip_trailing has dropped the final ones, and
 * file_stem and extension split file_name's result at its last dot. strictly_under and below match
 * whole components, so "/a/bc" does not lie in "/a/b".
 */
#include "base/paths.h"

#include <algorithm>

namespace base {

std::string join(std::string_view base, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out(base);
  if (out.empty()) return std::string(name);
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

static std::string_view strip_trailing(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  // A lone "/" survives, which keeps the root distinct from an empty path.
  return p;
}

std::string file_name(std::string_view path) {
  std::string_view p = strip_trailing(path);
  if (p == "/" || p.empty()) return "";
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string parent(std::string_view path) {
  std::string_view p = strip_trailing(path);
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return p.size() > 1 ? "/" : "";
  // Doubled slashes need a second strip: "/a//b" is cut to "/a/", then "/a".
  return std::string(strip_trailing(p.substr(0, slash)));
}

std::string file_stem(std::string_view path) {
  std::string name = file_name(path);
  size_t dot = name.rfind('.');
  // A dot at index 0 marks a hidden file, so ".profile" is all stem.
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string extension(std::string_view path) {
  std::string name = file_name(path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

std::string normalize_for_compare(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

bool strictly_under(std::string_view path, std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) return false;
  // The size test comes first, so the index is in range; it also refuses "/a/" under "/a".
  return path.size() > base.size() + 1 && path.substr(0, base.size()) == base && path[base.size()] == '/';
}

std::optional<std::string> below(const std::string& path, const std::string& folder) {
  if (path == folder) return std::string();
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return std::nullopt;
  // A folder written with its slash has the separator already: "/x" below "/" gives "x".
  if (folder.back() == '/') return path.substr(folder.size());
  if (path[folder.size()] != '/') return std::nullopt;
  return path.substr(folder.size() + 1);
}

std::string joined(const std::string& folder, const std::string& rest) {
  return rest.empty() ? folder : join(folder, rest);
}

}  // namespace base
