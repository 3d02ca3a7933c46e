#include "removal/verdict.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "removal/kept_entries.h"
#include "removal/lossy_names.h"
#include "removal/protected_names.h"
#include "scan/path_rules.h"
#include "scan/real_bases.h"

namespace removal {

namespace {

bool is_gone(int code) { return code == ENOENT || code == ENOTDIR; }

}  // namespace

// What holds back a repository's dead refs beyond its path's text: git
// works inside the repository's folder, which may be a kept folder (or lie
// in one) seen through another mount, or lie on a drive changed since the
// clean began or since the scan. Asked of its .git as it lies in the opened
// folder.
std::optional<CleanAction> RemovalRules::repository_refusal(const std::string& repo) const {
  base::Target t;
  t.parent = base::Fd(::open(repo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!t.parent.valid()) return std::nullopt;  // git finds no repository there either
  const std::string folder = base::folder_path(t.parent.get());
  if (folder.empty()) return CleanAction::Kept;  // where it is cannot be told: not touched
  t.name = ".git";
  t.resolved = base::join(folder, t.name);
  if (auto refused = view_refusal(t)) return refused;
  if (drive_changed(repo, t)) return CleanAction::DriveChanged;
  if (drive_unseen(repo, t)) return CleanAction::DriveUnseen;
  if (folder_or_above_is_kept(t.parent.get(), kept)) return CleanAction::Kept;
  return std::nullopt;
}

CleanVerdict clean_verdict(const std::string& p, const RemovalRules& rules, bool to_trash) {
  const scan::RealBases& real = rules.real;
  auto verdict = [](CleanAction action, base::IoError error = {}) {
    CleanVerdict v;
    v.action = action;
    v.error = std::move(error);
    return v;
  };
  // Gone, or a link whose target is gone: nothing to do, nothing to say.
  // Any other failure to read it is reported, so the page does not count it
  // as removed; so is a path that names nothing because a name on the way
  // was not valid text and reached the page with U+FFFD in its place.
  auto not_there = [&](const base::IoError& e) {
    if (!is_gone(e.code)) return verdict(CleanAction::Unreadable, e);
    return verdict(base::contains(p, kReplacement) ? CleanAction::NotText : CleanAction::Gone);
  };

  if (rules.keep_index.touches(p)) return verdict(CleanAction::Kept);
  if (is_protected(p)) return verdict(CleanAction::Protected);

  if (base::starts_with(p, "gitrefs://")) {
    std::string repo = p.substr(10);
    // A kept folder's repository is kept: the clean would also delete its
    // refs and prune what they held.
    const std::string real_repo = base::real_path_or_same(repo);
    if (rules.keep_index.keeps(repo) || rules.real_keep_index.keeps(real_repo)) return verdict(CleanAction::Kept);
    if (rules.keeps_folded(repo, false) || rules.keeps_folded(real_repo, false)) return verdict(CleanAction::Kept);
    // git follows every link on the way: where the repository and its .git
    // really are must pass too.
    if (!rules.whitelist.allows(repo) || !real.allows(base::real_path_or_same(repo)) ||
        !real.allows(base::real_path_or_same(base::join(repo, ".git"))))
      return verdict(CleanAction::Outside);
    if (names_a_look_alike(repo)) return verdict(CleanAction::LookAlike);
    if (auto refused = rules.repository_refusal(repo)) return verdict(*refused);
    CleanVerdict v = verdict(CleanAction::GitRefs);
    v.repo = std::move(repo);
    return v;
  }
  if (base::starts_with(p, "docker://")) return verdict(CleanAction::Docker);
  if (base::starts_with(p, "simctl://") || base::starts_with(p, "simctl-runtime://"))
    return verdict(CleanAction::Simulator);

  if (!rules.whitelist.allows_text(p)) return verdict(CleanAction::Outside);

  // From here on the item is reached through its open folder. That folder
  // may lie somewhere else than the path says (a link on the way): test
  // where it really is against the whitelist too. Both compare the entry
  // itself, read once from that folder, with the folders they guard.
  auto target = base::open_target(p);
  if (!target.ok()) return rules.whitelist.allows(p) ? not_there(target.error()) : verdict(CleanAction::Outside);
  base::Target& t = *target;
  auto own = base::own_status(t);
  const struct stat* entry = own.ok() ? &*own : nullptr;
  if (entry ? !rules.whitelist.allows(p, *entry) || !real.allows(t.resolved, *entry)
            : !rules.whitelist.allows(p) || !real.allows(t.resolved))
    return verdict(CleanAction::Outside);
  // A link on the way can hide a protected name from the path as written,
  // and where it really is may be kept under another spelling (a link on
  // the way, "//", "./"), on either side; or through another mount that
  // shows the same folder.
  if (auto refused = rules.names_refused(p, t)) return verdict(*refused);
  if (auto refused = rules.view_refusal(t)) return verdict(*refused);
  // A drive pulled out, or another put in its place, since the clean began:
  // what the path reaches now is not what was chosen.
  if (rules.drive_changed(p, t)) return verdict(CleanAction::DriveChanged);
  // Another drive at the place of the one the page's paths came from (the
  // same name, as sticks and cards keep their maker's): the same paths name
  // other files.
  if (rules.drive_unseen(p, t)) return verdict(CleanAction::DriveUnseen);

  auto follow = entry ? base::stat_following(t, *entry) : base::stat_following(t);
  if (!follow.ok()) return not_there(follow.error());
  if (names_a_look_alike(p)) return verdict(CleanAction::LookAlike);
  if (!scan::is_safe_path(p)) return verdict(CleanAction::InUse);
  if (!entry) own = base::own_status(t);  // it was not there a moment ago
  if (!own.ok()) return verdict(CleanAction::Unreadable, own.error());
  const struct stat& st = *own;
  struct stat folder;
  if (::fstat(t.parent.get(), &folder) != 0) return verdict(CleanAction::Unreadable, base::io_error(errno));
  // A drive or share mounted right there (a file can be mounted over as a
  // folder can): neither removed nor moved.
  if (!S_ISLNK(st.st_mode) && base::mount_at(t.parent.get(), t.name) != base::mount_of(t.parent.get()))
    return verdict(CleanAction::MountPoint);
  if (auto held = rules.held_back(t, st, folder, RemovalRules::Asker::RequestOrCompanion))
    return verdict(held->action, std::move(held->error));
  CleanVerdict v = verdict(to_trash ? CleanAction::Trash : CleanAction::Delete);
  v.status = st;
  v.target = std::move(t);
  return v;
}

}  // namespace removal
