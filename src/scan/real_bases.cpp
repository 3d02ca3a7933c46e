#include "scan/real_bases.h"

#include <string>
#include <utility>

#include "base/descriptors.h"

namespace scan {

namespace {

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

RealBases RealBases::of(const std::string& home, const std::vector<std::string>& roots) {
  std::string real_home = base::real_path_or_same(home);
  std::vector<std::string> real_roots;
  for (const auto& r : roots) real_roots.push_back(base::real_path_or_same(r));
  RemovalWhitelist whitelist(real_home, real_roots);
  return RealBases{std::move(real_home), std::move(real_roots), std::move(whitelist), without_trailing_slashes(home)};
}

bool RealBases::allows(std::string_view resolved) const { return whitelist.allows(resolved); }

bool RealBases::allows(std::string_view resolved, const struct stat& own) const {
  return whitelist.allows(resolved, own);
}

bool RealBases::may_walk(const std::string& root) const {
  const std::string where = base::real_path_or_same(root);
  if (where == home) {
    const std::string named = without_trailing_slashes(root);
    return named == home || named == named_home;
  }
  for (const auto& r : roots)
    if (where == r) return true;
  return allows(where);
}

}  // namespace scan
