#include "scan/real_bases.h"

#include "base/remove.h"
#include "scan/path_rules.h"

namespace scan {

RealBases RealBases::of(const std::string& home, const std::vector<std::string>& roots) {
  RealBases b{base::real_path_or_same(home), {}};
  for (const auto& r : roots) b.roots.push_back(base::real_path_or_same(r));
  return b;
}

bool RealBases::allows(std::string_view resolved) const { return clean_path_is_allowed(resolved, home, roots); }

bool RealBases::may_walk(const std::string& root) const {
  const std::string where = base::real_path_or_same(root);
  if (where == home) return true;
  for (const auto& r : roots)
    if (where == r) return true;
  return allows(where);
}

}  // namespace scan
