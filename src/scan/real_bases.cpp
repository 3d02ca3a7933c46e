#include "scan/real_bases.h"

#include "base/remove.h"
#include "scan/keep_list.h"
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

RemovalRules::RemovalRules(std::string home_in, std::vector<std::string> roots_in, std::vector<std::string> keep_in)
    : home(std::move(home_in)),
      roots(std::move(roots_in)),
      real(RealBases::of(home, roots)),
      keep(std::move(keep_in)),
      real_keep(real_keep_entries(keep)) {}

RemovalRules RemovalRules::current(std::vector<std::string> keep) {
  auto h = home_dir();
  return RemovalRules(h ? *h : std::string(), scannable_volume_roots(), std::move(keep));
}

bool RemovalRules::keeps(const std::string& path, const base::Target& t) const {
  return touches_kept(path, keep) || touches_kept(t.resolved, keep) || touches_kept(t.resolved, real_keep);
}

std::optional<RemovalRules::Companion> RemovalRules::open_inside(const std::string& path) const {
  if (!clean_path_is_allowed(path, home, roots)) return std::nullopt;
  auto t = base::open_target(path);
  if (!t.ok() || !real.allows(t.value->resolved)) return std::nullopt;
  auto own = base::own_status(*t.value);
  if (!own.ok()) return std::nullopt;
  return Companion{std::move(*t.value), *own.value};
}

std::optional<RemovalRules::Companion> RemovalRules::open_companion(const std::string& path) const {
  auto c = open_inside(path);
  if (!c || keeps(path, c->target)) return std::nullopt;
  return c;
}

}  // namespace scan
