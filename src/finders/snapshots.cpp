/*
 * Lists local Time Machine snapshots by their stamps and deletes chosen ones. Listing and the
 * later check both go through listed_stamps, which runs tmutil and hands its output to
 * parse_stamps; one stamp serves as id, date and tool argument. delete_snapshots first tries each
 * id with plain tmutil, then puts the failures into a single osascript run with administrator
 * rights, and lists again after a successful run. The ids become part of a shell command, so the
 * is_stamp check has to stay ahead of any use.
 */
#include "finders/snapshots.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "base/tool_runner.h"

namespace snapshots {

namespace {

constexpr std::string_view kPrefix = "com.apple.TimeMachine.";

// Cuts fixed positions out of a stamp that has passed is_stamp: YYYY-MM-DD-134502 becomes
// YYYY-MM-DD 13:45:02. On a much shorter text substr would throw.
std::string date_text(const std::string& stamp) {
  return stamp.substr(0, 10) + " " + stamp.substr(11, 2) + ":" + stamp.substr(13, 2) + ":" + stamp.substr(15, 2);
}

// The stamps `tmutil listlocalsnapshots /` printed, in output order; nothing
// when the tool could not start.
std::optional<std::vector<std::string>> listed_stamps() {
  base::ToolRun run = base::run_tool("tmutil", {"listlocalsnapshots", "/"});
  if (!run.completed()) return std::nullopt;
  return parse_stamps(run.out);
}

}  // namespace

std::vector<std::string> parse_stamps(std::string_view tmutil_output) {
  std::vector<std::string> stamps;
  for (const auto& raw : base::split_lines(base::lossy_utf8(tmutil_output))) {
    std::string line = base::trim(raw);
    if (!base::starts_with(line, kPrefix)) continue;
    // The prefix has 22 characters, so a line must have 39, or 45 with ".local" at its end. Lines
    // of another length or with another ending are skipped.
    if (line.size() != kPrefix.size() + 17 && !(line.size() == kPrefix.size() + 23 && base::ends_with(line, ".local")))
      continue;
    std::string stamp = line.substr(kPrefix.size(), 17);
    if (is_stamp(stamp)) stamps.push_back(stamp);
  }
  return stamps;
}

bool is_stamp(std::string_view s) {
  if (s.size() != 17) return false;
  // Checks the shape, not the calendar: a month of 99 passes.
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 4 || i == 7 || i == 10) {
      if (s[i] != '-') return false;
    } else if (s[i] < '0' || s[i] > '9') {
      return false;
    }
  }
  return true;
}

scan::SnapshotsData list_snapshots() {
  scan::SnapshotsData data;
  auto stamps = listed_stamps();
  if (!stamps) return data;
  // Set only after tmutil has answered, so an empty list with this flag means there are no
  // snapshots, and without it that the tool gave no list.
  data.supported = true;
  for (const auto& stamp : *stamps)
    data.items.push_back(scan::SnapshotItem{stamp, "Local Snapshot \xE2\x80\x94 " + date_text(stamp), stamp, 0});
  // The fields run from year to second at fixed width, so comparing the texts compares the times,
  // and the newest comes first.
  std::stable_sort(data.items.begin(), data.items.end(),
                   [](const scan::SnapshotItem& a, const scan::SnapshotItem& b) { return a.date > b.date; });
  return data;
}

base::Result<scan::CleanResult> delete_snapshots(const std::vector<std::string>& ids) {
  // All ids are checked before the first deletion, so one bad id fails the call with nothing
  // deleted.
  for (const auto& id : ids)
    if (!is_stamp(id)) return base::err("Invalid snapshot id: " + id);

  std::vector<std::string> retry;
  for (const auto& id : ids) {
    base::ToolRun run = base::run_tool("tmutil", {"deletelocalsnapshots", id});
    if (!run.success()) retry.push_back(id);
  }

  scan::CleanResult result;
  if (!retry.empty()) {
    // Joined with "&&" so that the run's status fails when any deletion fails.
    std::string commands;
    // The ids need no quoting for the shell or for AppleScript, as only digits and dashes get past
    // is_stamp.
    for (const auto& id : retry) {
      if (!commands.empty()) commands += " && ";
      commands += "tmutil deletelocalsnapshots " + id;
    }
    const std::string script = "do shell script \"" + commands + "\" with administrator privileges";
    // The system asks for an administrator's password meanwhile.
    base::ToolOptions opts;
    opts.timeout = std::chrono::minutes(5);
    base::ToolRun run = base::run_tool("osascript", {"-e", script}, opts);
    std::string message;
    if (!run.started) {
      message = run.start_error;
    } else if (!run.success()) {
      std::string err = base::lossy_utf8(run.err);
      message = base::contains(err, "User canceled") ? "Deletion cancelled (admin password not provided)"
                                                     : base::trim(err);
      if (message.empty() && !run.completed()) message = "The deletion did not finish in time";
    }
    if (!message.empty() || (run.started && run.exit_code != 0)) {
      for (const auto& id : retry) result.errors.push_back(scan::CleanError{"snapshot://" + id, message});
    } else if (auto still = listed_stamps()) {
      // A run that reports success is checked: a snapshot still listed was
      // not deleted.
      std::set<std::string> present(still->begin(), still->end());
      // Only ids of the privileged run are compared; those that plain tmutil deleted with success
      // are not looked up again.
      for (const auto& id : retry)
        if (present.count(id))
          result.errors.push_back(scan::CleanError{
              "snapshot://" + id, "The snapshot is still there after deletion. Try again, or restart your Mac."});
    }
  }
  result.success = result.errors.empty();
  return result;
}

}  // namespace snapshots
