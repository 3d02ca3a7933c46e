#include "app/clean.h"

#include <cstddef>
#include <unordered_set>
#include <utility>

#include "app/prescan.h"
#include "app/seen_drives.h"
#include "base/descriptors.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/remove.h"
#include "finders/agent_sessions.h"
#include "finders/docker_data.h"
#include "finders/git_refs.h"
#include "finders/model_stores.h"
#include "finders/simulators.h"
#include "platform/platform.h"
#include "scan/failure_text.h"
#include "scan/path_rules.h"
#include "removal/rules.h"
#include "removal/verdict.h"
#include "scan/walks.h"

namespace app {

namespace {

// What the user reads for a path one of the rules leaves alone.
const char* skip_text(removal::CleanAction action) {
  switch (action) {
    case removal::CleanAction::Kept:
      return kKeptText;
    case removal::CleanAction::Protected:
      return kProtectedText;
    case removal::CleanAction::Outside:
      return kOutsideText;
    case removal::CleanAction::NotText:
      return kNotTextNameText;
    case removal::CleanAction::LookAlike:
      return kLookAlikeNameText;
    case removal::CleanAction::InUse:
      return kInUseText;
    case removal::CleanAction::OtherView:
      return kOtherViewText;
    case removal::CleanAction::DriveChanged:
      return kDriveChangedText;
    case removal::CleanAction::DriveUnseen:
      return kDriveUnseenText;
    case removal::CleanAction::MountPoint:
      return kMountPointText;
    default:
      return "";
  }
}

void emit_progress(uint32_t current, uint32_t total, const std::string& path, uint64_t bytes) {
  scan::CleanProgressPayload p{current, total, path, bytes};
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

std::string friendly_io_error(const base::IoError& e) { return scan::failure_text(scan::FailedStep::Removal, e); }

std::string stop_notice(size_t n) {
  return "Stopped after the first failure, so " + std::to_string(n) + " remaining item" + (n == 1 ? "" : "s") + " " +
         (n == 1 ? "was" : "were") +
         " not touched. Turn on \"Ignore System Write Failures\" in Settings to skip failures and keep going.";
}

base::Result<scan::CleanResult> clean_files(const app::App& app, const std::vector<std::string>& paths,
                                      const std::optional<std::vector<std::string>>& trash_paths,
                                      bool ignore_system_write_failures, const std::vector<std::string>& keep_paths) {
  prescan::UserBusyGuard busy(app);
  auto home_r = scan::home_dir();
  if (!home_r) return base::err(home_r.error());
  const std::string home = *home_r;
  const removal::RemovalRules rules(home, scan::scannable_volume_roots(), keep_paths, seen_drives::load(app));
  const auto trash_folders = real_trash_folders(home);
  // The Trash folders are made, checked and opened once for the whole clean.
  const auto trash_session = scan::start_trash_session();
  std::unordered_set<std::string> trash_set;
  if (trash_paths) trash_set.insert(trash_paths->begin(), trash_paths->end());

  scan::CleanResult result;
  uint64_t reclaimed = 0, trashed = 0;
  const size_t n = paths.size();
  std::optional<size_t> stop_at;
  auto record = [&](const std::string& path, std::string text) {
    result.errors.push_back(scan::CleanError{path, std::move(text)});
  };
  auto failed = [&](size_t i) {
    if (!ignore_system_write_failures) stop_at = i;
  };
  auto count_cleaner = [&](size_t i, const base::Result<uint64_t>& r) {
    if (r) {
      reclaimed = scan::add_sizes(reclaimed, *r);
    } else {
      record(paths[i], r.error());
      failed(i);
    }
  };

  // The verdict's entry deleted or moved to the Trash, with the tidies
  // after it; false when that failed (the failure is recorded).
  auto remove = [&](const std::string& p, const removal::CleanVerdict& v) {
    const base::Target& t = *v.target;
    const struct stat& st = v.status;
    const uint64_t size = S_ISDIR(st.st_mode) ? scan::simple_dir_size_bounded(t.resolved, 0) : scan::allocated_size(st);
    if (v.action == removal::CleanAction::Trash) {
      // From the folder opened for the checks, so a link swapped in on the
      // way since cannot redirect the move.
      base::Status s =
          scan::move_to_trash(t.parent.get(), t.name, st, t.resolved, rules.trash_check(), trash_session.get());
      if (!s) {
        record(p, s.error());
        return false;
      }
      model_stores::tidy_after_removal(p, rules);
      agent_sessions::tidy_after_removal(p, rules);
      trashed = scan::add_sizes(trashed, size);
      return true;
    }
    std::optional<removal::CleanAction> refused;
    const removal::RemoverRefusal refuse = rules.refusal_during_removal(refused);
    if (auto e = base::remove_entry(t.parent.get(), t.name, st, refuse.by_name, refuse.by_identity)) {
      record(p, e->kind != base::FailureKind::Refused ? friendly_io_error(*e) : skip_text(refused.value_or(removal::CleanAction::Protected)));
      return false;
    }
    forget_trash_records(trash_folders, t);
    model_stores::tidy_after_removal(p, rules);
    reclaimed = scan::add_sizes(reclaimed, size);
    return true;
  };

  for (size_t i = 0; i < n && !stop_at; ++i) {
    const std::string& p = paths[i];
    emit_progress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n), p, scan::add_sizes(reclaimed, trashed));
    const removal::CleanVerdict v = removal::clean_verdict(p, rules, trash_set.count(p) > 0);
    switch (v.action) {
      case removal::CleanAction::Kept:
      case removal::CleanAction::Protected:
      case removal::CleanAction::Outside:
      case removal::CleanAction::NotText:
      case removal::CleanAction::LookAlike:
      case removal::CleanAction::InUse:
      case removal::CleanAction::OtherView:
      case removal::CleanAction::DriveUnseen:
        record(p, skip_text(v.action));
        break;
      // Refused before the removal, as the remover or the system would
      // have refused it: a failed removal.
      case removal::CleanAction::DriveChanged:
      case removal::CleanAction::MountPoint:
        record(p, skip_text(v.action));
        failed(i);
        break;
      case removal::CleanAction::Gone:
        break;
      case removal::CleanAction::Unreadable:
        record(p, friendly_io_error(v.error));
        break;
      case removal::CleanAction::Unsearchable:
      case removal::CleanAction::MountInside:
        record(p, friendly_io_error(v.error));
        failed(i);
        break;
      case removal::CleanAction::GitRefs:
        count_cleaner(i, git_refs::clean(v.repo, [&](const std::string& where) {
          return rules.lets_git_work_in(where);
        }));
        break;
      case removal::CleanAction::Docker:
        count_cleaner(i, docker_data::clean(p));
        break;
      case removal::CleanAction::Simulator:
        if (base::Status s = simulators::clean(p); !s) {
          record(p, s.error());
          failed(i);
        }
        break;
      case removal::CleanAction::Delete:
      case removal::CleanAction::Trash:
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
