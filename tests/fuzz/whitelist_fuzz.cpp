// The removal whitelist against an oracle: whatever it admits is written
// plainly, lies strictly inside a base (the home, /Library/Logs or a volume
// root), and is never the home, a folder above it or a volume root itself.
// Input: the path, the home and up to four roots, one per line.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/path_rules.h"

namespace {

// Components of a path, empty and "." ones dropped; nothing for a relative
// path or one holding ".." or a NUL byte (such a base contains nothing).
std::optional<std::vector<std::string_view>> parts(std::string_view p) {
  if (p.empty() || p[0] != '/' || p.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> out;
  for (size_t i = 0; i <= p.size();) {
    size_t j = std::min(p.find('/', i), p.size());
    std::string_view c = p.substr(i, j - i);
    if (c == "..") return std::nullopt;
    if (!c.empty() && c != ".") out.push_back(c);
    i = j + 1;
  }
  return out;
}

bool strictly_inside(const std::vector<std::string_view>& p, const std::optional<std::vector<std::string_view>>& base) {
  if (!base || base->empty() || p.size() <= base->size()) return false;
  for (size_t i = 0; i < base->size(); ++i)
    if (p[i] != (*base)[i]) return false;
  return true;
}

bool at_or_above(const std::vector<std::string_view>& p, const std::optional<std::vector<std::string_view>>& other) {
  if (!other || p.size() > other->size()) return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] != (*other)[i]) return false;
  return true;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines{""};
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (lines.size() == 6) break;
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(data[i]));
    }
  }
  lines.resize(std::max<size_t>(lines.size(), 2));
  const std::string& path = lines[0];
  const std::string& home = lines[1];
  const std::vector<std::string> roots(lines.begin() + 2, lines.end());
  if (!scan::clean_path_is_allowed(path, home, roots)) return 0;

  // Written plainly: absolute, no NUL, no empty, "." or ".." component (one
  // trailing "/" aside).
  check(!path.empty() && path[0] == '/' && path.find('\0') == std::string::npos);
  std::string_view trimmed = path;
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  check(trimmed.find("//") == std::string_view::npos && trimmed.find("/./") == std::string_view::npos &&
        !trimmed.ends_with("/.") && trimmed.find("/../") == std::string_view::npos && !trimmed.ends_with("/.."));
  const auto p = parts(path);
  check(p.has_value() && !p->empty());

  const auto h = parts(home);
  bool inside = strictly_inside(*p, h) || strictly_inside(*p, parts("/Library/Logs"));
  for (const auto& r : roots) inside = inside || strictly_inside(*p, parts(r));
  check(inside);
  check(!at_or_above(*p, h));  // never the home or a folder above it
  for (const auto& r : roots) {
    const auto rp = parts(r);
    check(!(rp && *rp == *p));  // never a volume root itself
  }
  return 0;
}
