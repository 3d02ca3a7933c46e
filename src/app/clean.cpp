#include "app/clean.h"

#include <cstddef>
#include <iterator>
#include <memory>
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

using removal::CleanAction;

// How the clean answers a verdict that leaves the path as it is: the text
// the user reads (none: the verdict's error, in the clean's words), and
// whether it counts as a failed removal, refused before the removal as the
// remover or the system would have refused it.
struct Answer {
  CleanAction action;
  const char* text;
  bool failure;
};

inline constexpr Answer kAnswers[] = {
    // Left alone by a rule; the clean goes on.
    {CleanAction::Kept, kKeptText, false}, {CleanAction::Protected, kProtectedText, false},
    {CleanAction::Outside, kOutsideText, false}, {CleanAction::NotText, kNotTextNameText, false},
    {CleanAction::LookAlike, kLookAlikeNameText, false}, {CleanAction::InUse, kInUseText, false},
    {CleanAction::OtherView, kOtherViewText, false}, {CleanAction::DriveUnseen, kDriveUnseenText, false},
    // Refused before the removal, as the remover or the system would refuse it.
    {CleanAction::DriveChanged, kDriveChangedText, true}, {CleanAction::MountPoint, kMountPointText, true},
    // Told by the verdict's error.
    {CleanAction::Unreadable, nullptr, false},
    {CleanAction::Unsearchable, nullptr, true}, {CleanAction::MountInside, nullptr, true},
};

// The verdicts the clean acts on rather than answers.
inline constexpr CleanAction kActedOn[] = {CleanAction::Gone,      CleanAction::GitRefs, CleanAction::Docker,
                                           CleanAction::Simulator, CleanAction::Delete,  CleanAction::Trash};
static_assert(std::size(kAnswers) + std::size(kActedOn) == static_cast<size_t>(CleanAction::Trash) + 1,
              "every verdict is either answered or acted on");

const Answer* answer_for(CleanAction action) {
  for (const Answer& a : kAnswers)
    if (a.action == action) return &a;
  return nullptr;
}

void emit_progress(uint32_t current, uint32_t total, const std::string& path, uint64_t bytes) {
  scan::CleanProgressPayload p{current, total, path, bytes};
  (void)platform::emit("clean-progress", base::dump_json(to_json(p)));
}

// The Trash folders, each with where it really is.
using TrashFolders = std::vector<std::pair<platform::TrashLocation, std::string>>;
TrashFolders real_trash_folders(const std::string& home) {
  TrashFolders out;
  if (const auto& locate = platform::services().trash_locations)
    for (auto& where : locate(home)) {
      std::string real = base::real_path_or_same(where.path);
      out.emplace_back(std::move(where), std::move(real));
    }
  return out;
}

// A Trash entry (or a whole Trash folder) removed takes its records along,
// or the next item of that name would get a suffixed name.
void forget_trash_records(const TrashFolders& trash_folders, const base::Target& t) {
  const auto& s = platform::services();
  for (const auto& [where, folder] : trash_folders) {
    if (folder == base::parent(t.resolved) && s.trash_entry_removed) s.trash_entry_removed(where, t.name);
    if (folder == t.resolved && s.trash_emptied) s.trash_emptied(where);
  }
}

// One clean: each path in turn to the removal rules' verdict, then answered
// or acted on; by default no path after the first failed removal.
class Clean {
 public:
  Clean(const App& app, const std::string& home, const std::vector<std::string>& paths,
        const std::optional<std::vector<std::string>>& trash_paths, bool keep_going,
        const std::vector<std::string>& keep_paths)
      : paths_(paths),
        keep_going_(keep_going),
        rules_(home, scan::scannable_volume_roots(), keep_paths, seen_drives::load(app)),
        trash_folders_(real_trash_folders(home)),
        // The Trash folders are made, checked and opened once for the whole
        // clean.
        trash_session_(scan::start_trash_session()) {
    if (trash_paths) trash_set_.insert(trash_paths->begin(), trash_paths->end());
  }

  scan::CleanResult run() {
    const size_t n = paths_.size();
    for (size_t i = 0; i < n && !stop_at_; ++i) {
      emit_progress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n), paths_[i],
                    scan::add_sizes(reclaimed_, trashed_));
      act_on(i);
    }
    note_untouched();
    result_.success = true;
    result_.reclaimed_bytes = reclaimed_;
    result_.trashed_bytes = trashed_;
    return std::move(result_);
  }

 private:
  // The verdict on the path `i`, and what it asks for.
  void act_on(size_t i) {
    const std::string& p = paths_[i];
    const removal::CleanVerdict v = removal::clean_verdict(p, rules_, trash_set_.count(p) > 0);
    switch (v.action) {
      case CleanAction::Gone:
        return;
      case CleanAction::GitRefs:
        return count_cleaner(i, git_refs::clean(v.repo, [&](const std::string& where) {
          return rules_.lets_git_work_in(where);
        }));
      case CleanAction::Docker:
        return count_cleaner(i, docker_data::clean(p));
      case CleanAction::Simulator:
        if (base::Status s = simulators::clean(p); !s) fail(i, s.error());
        return;
      case CleanAction::Delete:
      case CleanAction::Trash:
        if (!remove(p, v)) failed(i);
        return;
      default:
        return answer(i, *answer_for(v.action), v);
    }
  }

  void answer(size_t i, const Answer& a, const removal::CleanVerdict& v) {
    record(paths_[i], a.text ? std::string(a.text) : friendly_io_error(v.error));
    if (a.failure) failed(i);
  }

  void count_cleaner(size_t i, const base::Result<uint64_t>& r) {
    if (r) {
      reclaimed_ = scan::add_sizes(reclaimed_, *r);
    } else {
      fail(i, r.error());
    }
  }

  // The verdict's entry deleted or moved to the Trash, with the tidies
  // after it; false when that failed (the failure is recorded).
  bool remove(const std::string& p, const removal::CleanVerdict& v) {
    const base::Target& t = *v.target;
    const struct stat& st = v.status;
    const uint64_t size = S_ISDIR(st.st_mode) ? scan::simple_dir_size_bounded(t.resolved, 0) : scan::allocated_size(st);
    return v.action == CleanAction::Trash ? move_to_trash(p, t, st, size) : delete_for_good(p, t, st, size);
  }

  bool move_to_trash(const std::string& p, const base::Target& t, const struct stat& st, uint64_t size) {
    // From the folder opened for the checks, so a link swapped in on the
    // way since cannot redirect the move.
    base::Status s =
        scan::move_to_trash(t.parent.get(), t.name, st, t.resolved, rules_.trash_check(), trash_session_.get());
    if (!s) {
      record(p, s.error());
      return false;
    }
    model_stores::tidy_after_removal(p, rules_);
    agent_sessions::tidy_after_removal(p, rules_);
    trashed_ = scan::add_sizes(trashed_, size);
    return true;
  }

  bool delete_for_good(const std::string& p, const base::Target& t, const struct stat& st, uint64_t size) {
    std::optional<CleanAction> refused;
    const removal::RemoverRefusal refuse = rules_.refusal_during_removal(refused);
    if (auto e = base::remove_entry(t.parent.get(), t.name, st, refuse.by_name, refuse.by_identity)) {
      record(p, e->kind != base::FailureKind::Refused ? friendly_io_error(*e)
                                                      : answer_for(refused.value_or(CleanAction::Protected))->text);
      return false;
    }
    forget_trash_records(trash_folders_, t);
    model_stores::tidy_after_removal(p, rules_);
    reclaimed_ = scan::add_sizes(reclaimed_, size);
    return true;
  }

  void record(const std::string& path, std::string text) {
    result_.errors.push_back(scan::CleanError{path, std::move(text)});
  }
  void failed(size_t i) {
    if (!keep_going_) stop_at_ = i;
  }
  void fail(size_t i, std::string text) {
    record(paths_[i], std::move(text));
    failed(i);
  }

  // The paths after the one the clean stopped at, and the notice saying so.
  void note_untouched() {
    if (!stop_at_) return;
    result_.untouched_paths.assign(paths_.begin() + static_cast<std::ptrdiff_t>(*stop_at_ + 1), paths_.end());
    if (!result_.untouched_paths.empty()) record("", stop_notice(result_.untouched_paths.size()));
  }

  const std::vector<std::string>& paths_;
  const bool keep_going_;
  const removal::RemovalRules rules_;
  const TrashFolders trash_folders_;
  const std::shared_ptr<platform::TrashSession> trash_session_;
  std::unordered_set<std::string> trash_set_;
  scan::CleanResult result_;
  uint64_t reclaimed_ = 0, trashed_ = 0;
  std::optional<size_t> stop_at_;
};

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
  auto home = scan::home_dir();
  if (!home) return base::err(home.error());
  scan::CleanResult result = Clean(app, *home, paths, trash_paths, ignore_system_write_failures, keep_paths).run();
  prescan::invalidate(app, paths);
  return result;
}

}  // namespace app
