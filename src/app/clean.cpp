#include "app/clean.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/prescan.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/remove.h"
#include "base/text.h"
#include "finders/agent_sessions.h"
#include "finders/docker_data.h"
#include "finders/git_refs.h"
#include "finders/model_stores.h"
#include "finders/simulators.h"
#include "platform/platform.h"
#include "scan/keep_list.h"
#include "scan/path_rules.h"
#include "scan/real_bases.h"
#include "scan/walks.h"

namespace app {

using namespace scan;

namespace {

constexpr const char* kProtectedNames[] = {
    "globalStorage/state.vscdb",
    "globalStorage/state.vscdb.backup",
    "claude-code-sessions",
};

// Whether the entry `name` of a folder named `folder` is protected: a
// protected name is one name, or a folder's name and an entry in it.
bool is_protected_entry(const std::string& folder, const struct stat&, const std::string& name) {
  for (const char* protected_name : kProtectedNames)
    if (name == protected_name || folder + "/" + name == protected_name) return true;
  return false;
}

bool is_gone(int code) { return code == ENOENT || code == ENOTDIR; }

// What the user reads for a path one of the rules leaves alone.
const char* skip_text(CleanAction action) {
  switch (action) {
    case CleanAction::Kept:
      return kKeptText;
    case CleanAction::Protected:
      return kProtectedText;
    case CleanAction::Outside:
      return kOutsideText;
    case CleanAction::NotText:
      return kNotTextNameText;
    case CleanAction::InUse:
      return kInUseText;
    default:
      return "";
  }
}

void emit_progress(uint32_t current, uint32_t total, const std::string& path, uint64_t bytes) {
  CleanProgressPayload p{current, total, path, bytes};
  (void)platform::emit("clean-progress", base::dump_json(to_json(p)));
}

// The Trash folders, each with where it really is.
std::vector<std::pair<platform::TrashLocation, std::string>> real_trash_folders(const std::string& home) {
  std::vector<std::pair<platform::TrashLocation, std::string>> out;
  if (const auto& locate = platform::services().trash_locations)
    for (auto& where : locate(home)) {
      std::string real = base::real_path_or_same(where.path);
      out.emplace_back(std::move(where), std::move(real));
    }
  return out;
}

// A Trash entry (or a whole Trash folder) removed takes its records along,
// or the next item of that name would get a suffixed name.
void forget_trash_records(const std::vector<std::pair<platform::TrashLocation, std::string>>& trash_folders,
                          const base::Target& t) {
  const auto& s = platform::services();
  for (const auto& [where, folder] : trash_folders) {
    if (folder == base::parent(t.resolved) && s.trash_entry_removed) s.trash_entry_removed(where, t.name);
    if (folder == t.resolved && s.trash_emptied) s.trash_emptied(where);
  }
}

}  // namespace

std::string friendly_io_error(const base::IoError& e) {
  if (e.code == EBUSY) return "In use by another app. Quit that app, then clean again.";
  if (e.code == ENOENT) return "Already gone. Nothing left to remove.";
  if (e.code == EACCES || e.code == EPERM) {
    // What refused it is a mark the user set, not an owner to change.
    if (e.unchangeable.empty()) return platform::texts().clean_permission_denied;
    std::string text = platform::texts().clean_unchangeable;
    if (size_t at = text.find("{path}"); at != std::string::npos) text.replace(at, 6, e.unchangeable);
    return text;
  }
  return "Couldn't remove this (" + e.text + "). Try again, or add it to your Keep List to skip it next time.";
}

std::string stop_notice(size_t n) {
  return "Stopped after the first failure, so " + std::to_string(n) + " remaining item" + (n == 1 ? "" : "s") + " " +
         (n == 1 ? "was" : "were") +
         " not touched. Turn on \"Ignore System Write Failures\" in Settings to skip failures and keep going.";
}

bool is_protected(const std::string& path) {
  const std::string p = base::normalize_for_compare(path);
  for (const std::string_view name : kProtectedNames) {
    if (p == name) return true;
    // The name as a whole last part, or whole parts inside the path.
    for (size_t at = p.find(name); at != std::string::npos; at = p.find(name, at + 1))
      if (at > 0 && p[at - 1] == '/' && (at + name.size() == p.size() || p[at + name.size()] == '/')) return true;
  }
  return false;
}

CleanVerdict clean_verdict(const std::string& p, const RemovalRules& rules, bool to_trash) {
  const RealBases& real = rules.real;
  const KeptEntries& kept = rules.kept;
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
    return verdict(base::contains(p, "\xEF\xBF\xBD") ? CleanAction::NotText : CleanAction::Gone);
  };

  if (rules.keep_index.touches(p)) return verdict(CleanAction::Kept);
  if (is_protected(p)) return verdict(CleanAction::Protected);

  if (base::starts_with(p, "gitrefs://")) {
    std::string repo = p.substr(10);
    // A kept folder's repository is kept: the clean would also expire its
    // reflogs and prune what they held.
    if (rules.keep_index.keeps(repo) || rules.real_keep_index.keeps(base::real_path_or_same(repo)))
      return verdict(CleanAction::Kept);
    // git follows every link on the way: where the repository and its .git
    // really are must pass too.
    if (!rules.whitelist.allows(repo) || !real.allows(base::real_path_or_same(repo)) ||
        !real.allows(base::real_path_or_same(base::join(repo, ".git"))))
      return verdict(CleanAction::Outside);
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
  // A link on the way can hide a protected name from the path as written.
  if (is_protected(t.resolved)) return verdict(CleanAction::Protected);
  // Where it really is may be kept under another spelling (a link on the
  // way, "//", "./"), on either side.
  if (rules.keeps(p, t)) return verdict(CleanAction::Kept);

  auto follow = entry ? base::stat_following(t, *entry) : base::stat_following(t);
  if (!follow.ok()) return not_there(follow.error());
  if (!is_safe_path(p)) return verdict(CleanAction::InUse);
  if (!entry) own = base::own_status(t);  // it was not there a moment ago
  if (!own.ok()) return verdict(CleanAction::Unreadable, own.error());
  const struct stat& st = *own;
  struct stat folder;
  if (::fstat(t.parent.get(), &folder) != 0) return verdict(CleanAction::Unreadable, base::io_error(errno));
  // Kept under a name no text shows (a bind mount): the entry itself, its
  // name in its folder (saved over since the clean began), or a folder it
  // lies in.
  if (kept.is(st) || kept.named(folder, t.name) || folder_or_above_is_kept(t.parent.get(), kept))
    return verdict(CleanAction::Kept);
  // A folder that holds protected data would take it along; one whose tree
  // cannot be searched whole is not removed either (the Trash would take
  // what could not be seen).
  if (S_ISDIR(st.st_mode)) {
    // A folder that cannot be opened cannot be searched either, though the
    // Trash could still take it (a rename needs no listing).
    base::Fd dir(openat(t.parent.get(), t.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const TreeSearch search =
        dir.valid() ? search_tree(dir.get(), t.name, kept, is_protected_entry) : TreeSearch{.error = errno};
    if (search.found) return verdict(CleanAction::Protected);
    if (search.kept) return verdict(CleanAction::Kept);
    if (search.error) return verdict(CleanAction::Unsearchable, base::io_error(search.error));
  }
  CleanVerdict v = verdict(to_trash ? CleanAction::Trash : CleanAction::Delete);
  v.status = st;
  v.target = std::move(t);
  return v;
}

base::Result<CleanResult> clean_files(const app::App& app, const std::vector<std::string>& paths,
                                      const std::optional<std::vector<std::string>>& trash_paths,
                                      bool ignore_system_write_failures, const std::vector<std::string>& keep_paths) {
  prescan::UserBusyGuard busy(app);
  auto home_r = home_dir();
  if (!home_r) return base::err(home_r.error());
  const std::string home = *home_r;
  RemovalRules removal(home, scannable_volume_roots(), keep_paths);
  removal.protected_entry = is_protected_entry;  // the tidies' companions too
  const RemovalRules& rules = removal;
  const auto trash_folders = real_trash_folders(home);
  const KeptEntries& kept = rules.kept;
  std::unordered_set<std::string> trash_set;
  if (trash_paths) trash_set.insert(trash_paths->begin(), trash_paths->end());

  CleanResult result;
  uint64_t reclaimed = 0, trashed = 0;
  const size_t n = paths.size();
  std::optional<size_t> stop_at;
  auto record = [&](const std::string& path, std::string text) {
    result.errors.push_back(CleanError{path, std::move(text)});
  };
  auto failed = [&](size_t i) {
    if (!ignore_system_write_failures) stop_at = i;
  };
  auto count_cleaner = [&](size_t i, const base::Result<uint64_t>& r) {
    if (r) {
      reclaimed = add_sizes(reclaimed, *r);
    } else {
      record(paths[i], r.error());
      failed(i);
    }
  };

  // The verdict's entry deleted or moved to the Trash, with the tidies
  // after it; false when that failed (the failure is recorded).
  auto remove = [&](const std::string& p, const CleanVerdict& v) {
    const base::Target& t = *v.target;
    const struct stat& st = v.status;
    const uint64_t size = S_ISDIR(st.st_mode) ? simple_dir_size_bounded(t.resolved, 0) : allocated_size(st);
    if (v.action == CleanAction::Trash) {
      // From the folder opened for the checks, so a link swapped in on the
      // way since cannot redirect the move.
      base::Status s = move_to_trash(t.parent.get(), t.name, st, t.resolved);
      if (!s) {
        record(p, s.error());
        return false;
      }
      model_stores::tidy_after_removal(p, rules);
      agent_sessions::tidy_after_removal(p, rules);
      trashed = add_sizes(trashed, size);
      return true;
    }
    // What comes under a kept name or into a kept folder while the tree
    // goes stays too.
    bool kept_inside = false;
    auto refuse = [&](const std::string& in, const struct stat& in_status, const std::string& name) {
      kept_inside = kept.is(in_status) || kept.named(in_status, name);
      return kept_inside || is_protected_entry(in, in_status, name);
    };
    if (auto e = base::remove_entry(t.parent.get(), t.name, st, refuse)) {
      record(p, !e->refused ? friendly_io_error(*e) : kept_inside ? kKeptText : kProtectedText);
      return false;
    }
    forget_trash_records(trash_folders, t);
    model_stores::tidy_after_removal(p, rules);
    reclaimed = add_sizes(reclaimed, size);
    return true;
  };

  for (size_t i = 0; i < n && !stop_at; ++i) {
    const std::string& p = paths[i];
    emit_progress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n), p, add_sizes(reclaimed, trashed));
    const CleanVerdict v = clean_verdict(p, rules, trash_set.count(p) > 0);
    switch (v.action) {
      case CleanAction::Kept:
      case CleanAction::Protected:
      case CleanAction::Outside:
      case CleanAction::NotText:
      case CleanAction::InUse:
        record(p, skip_text(v.action));
        break;
      case CleanAction::Gone:
        break;
      case CleanAction::Unreadable:
        record(p, friendly_io_error(v.error));
        break;
      case CleanAction::Unsearchable:
        record(p, friendly_io_error(v.error));
        failed(i);
        break;
      case CleanAction::GitRefs:
        count_cleaner(i, git_refs::clean(v.repo, [&](const std::string& where) { return rules.real.allows(where); }));
        break;
      case CleanAction::Docker:
        count_cleaner(i, docker_data::clean(p));
        break;
      case CleanAction::Simulator:
        if (base::Status s = simulators::clean(p); !s) {
          record(p, s.error());
          failed(i);
        }
        break;
      case CleanAction::Delete:
      case CleanAction::Trash:
        if (!remove(p, v)) failed(i);
        break;
    }
  }

  if (stop_at) {
    result.untouched_paths.assign(paths.begin() + static_cast<std::ptrdiff_t>(*stop_at + 1), paths.end());
    if (!result.untouched_paths.empty()) record("", stop_notice(result.untouched_paths.size()));
  }
  prescan::invalidate(app, paths);
  result.success = true;
  result.reclaimed_bytes = reclaimed;
  result.trashed_bytes = trashed;
  return result;
}

}  // namespace app
