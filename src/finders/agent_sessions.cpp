#include "finders/agent_sessions.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/calendar.h"
#include "finders/common/fswalk.h"
#include "scan/trash_move.h"
#include "scan/keep_list.h"
#include "scan/walks.h"

namespace agent_sessions {

namespace {

constexpr const char* kClaude = "Claude Code";
constexpr const char* kCodex = "Codex";
constexpr int kProjectLines = 40;
// How much of a transcript is read for its project, and the longest line
// parsed.
constexpr size_t kMaxTranscriptStart = size_t{4} << 20;
constexpr size_t kMaxTranscriptLine = size_t{1} << 20;
constexpr uint32_t kCodexMaxListedDepth = 3;

struct AgeGroup {
  const char* label;
  uint64_t from;   // seconds, inclusive
  uint64_t below;  // seconds, exclusive; 0: no limit
};

constexpr AgeGroup kGroups[] = {
    {"Sessions from 1-3 months ago", 2'592'000, 7'776'000},
    {"Sessions from 3-6 months ago", 7'776'000, 15'552'000},
    {"Sessions older than 6 months", 15'552'000, 0},
};

bool has_jsonl_extension(const std::string& path) {
  std::string ext = base::extension(path);
  return ext == "jsonl";  // "jsonl" is ASCII, so equality implies valid UTF-8
}

// Modification time in Unix seconds; 0 when it cannot be read (before 1970).
uint64_t modified_of(const struct stat& st) { return st.st_mtim.tv_sec > 0 ? uint64_t(st.st_mtim.tv_sec) : 0; }

uint64_t age_of(uint64_t modified, uint64_t now) { return modified > now ? 0 : now - modified; }

bool is_safe_stem(const std::string& stem) { return !stem.empty() && stem != "." && stem != ".."; }

void claude_part(const std::string& home, uint64_t now, std::vector<Session>& out) {
  std::string root = base::join(base::join(home, ".claude"), "projects");
  auto projects = fswalk::names(root);
  if (!projects) return;
  for (const std::string& project_name : *projects) {
    std::string project_dir = base::join(root, project_name);
    auto children = fswalk::names(project_dir);
    if (!children) continue;
    for (const std::string& child : *children) {
      std::string path = base::join(project_dir, child);
      if (!has_jsonl_extension(path)) continue;
      auto st = fswalk::stat_nofollow(path);
      if (!st || !S_ISREG(st->st_mode)) continue;
      uint64_t modified = modified_of(*st);
      if (age_of(modified, now) < kOldAfterSeconds) continue;
      uint64_t size = scan::allocated_size(*st);
      for (const std::string& companion : claude_companions(path)) size += scan::simple_dir_size_bounded(companion, 0);
      std::optional<std::string> project = project_from_transcript(path);
      if (!project) {
        std::string name = base::lossy_utf8(project_name);
        size_t first = name.find_first_not_of('-');
        name.erase(0, first == std::string::npos ? name.size() : first);
        project = name;
      }
      out.push_back(Session{*project, path, kClaude, size, modified});
    }
  }
}

void codex_part(const std::string& home, uint64_t now, std::vector<Session>& out) {
  std::vector<std::pair<std::string, uint32_t>> stack;
  stack.emplace_back(base::join(base::join(home, ".codex"), "sessions"), 0);
  while (!stack.empty()) {
    auto [dir, depth] = std::move(stack.back());
    stack.pop_back();
    auto children = fswalk::names(dir);
    if (!children) continue;
    for (const std::string& child : *children) {
      std::string path = base::join(dir, child);
      auto st = fswalk::stat_nofollow(path);
      if (!st) continue;
      if (S_ISDIR(st->st_mode)) {
        if (depth + 1 <= kCodexMaxListedDepth) stack.emplace_back(path, depth + 1);
        continue;
      }
      if (!S_ISREG(st->st_mode) || !has_jsonl_extension(path)) continue;
      uint64_t modified = modified_of(*st);
      if (age_of(modified, now) < kOldAfterSeconds) continue;
      std::optional<std::string> project = project_from_transcript(path);
      out.push_back(Session{project ? *project : "Codex session", path, kCodex, scan::allocated_size(*st), modified});
    }
  }
}

}  // namespace

std::optional<std::string> project_from_transcript(const std::string& path) {
  // Only the start is read: a transcript can be gigabytes, and a line can
  // run on without end.
  auto start = base::read_regular_file_start(path, kMaxTranscriptStart);
  if (!start) return std::nullopt;
  const std::string_view text = *start;
  const bool cut = text.size() == kMaxTranscriptStart;
  size_t at = 0;
  for (int n = 0; n < kProjectLines; ++n) {
    if (at >= text.size()) return std::nullopt;  // end of file
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      if (cut) return std::nullopt;  // the rest was not read
      end = text.size();
    }
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() > kMaxTranscriptLine) continue;  // passed over unread, as a bad line
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    base::Json doc = base::parse_json(line);
    if (doc.is_discarded()) continue;  // a bad line is passed over
    const base::Json* value = nullptr;
    if (doc.is_object() && doc.contains("cwd")) {
      value = &doc["cwd"];
    } else if (doc.is_object() && doc.contains("payload") && doc["payload"].is_object() &&
               doc["payload"].contains("cwd")) {
      value = &doc["payload"]["cwd"];  // the JSON Pointer /payload/cwd
    }
    if (!value || !value->is_string()) continue;
    std::string cwd = value->get<std::string>();
    std::replace(cwd.begin(), cwd.end(), '\\', '/');
    while (!cwd.empty() && cwd.back() == '/') cwd.pop_back();
    size_t slash = cwd.rfind('/');
    std::string name = slash == std::string::npos ? cwd : cwd.substr(slash + 1);
    if (name.empty()) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

std::vector<std::string> claude_companions(const std::string& transcript) {
  std::string stem = base::file_stem(transcript);
  std::string parent = base::parent(transcript);
  if (!is_safe_stem(stem) || parent.empty()) return {};
  std::vector<std::string> out{base::join(parent, stem)};
  std::string up = base::parent(parent);
  std::string grand = up.empty() ? "" : base::parent(up);
  if (!grand.empty()) out.push_back(base::join(base::join(grand, "file-history"), stem));
  return out;
}

void tidy_after_removal(const std::string& path, const removal::RemovalRules& rules) {
  if (!has_jsonl_extension(path)) return;
  std::string projects = base::parent(base::parent(path));
  if (base::file_name(projects) != "projects") return;
  if (base::file_name(base::parent(projects)) != ".claude") return;
  for (const std::string& companion : claude_companions(path)) {
    if (base::file_name(companion) == "memory") continue;
    // A folder on the way may be a link to anywhere: where the companion
    // really is decides, as for a requested path.
    auto c = rules.open_companion(companion);
    if (!c || !S_ISDIR(c->own.st_mode)) continue;
    // A failure leaves the folder; the next one is still tried.
    (void)scan::move_to_trash(c->target.parent.get(), c->target.name, c->own, c->target.resolved, rules.trash_check());
  }
}

std::vector<Session> find_old_sessions(const std::string& home, uint64_t now) {
  std::vector<Session> out;
  claude_part(home, now, out);
  codex_part(home, now, out);
  return out;
}

scan::CategoryData scan(const std::string& home, uint64_t now) {
  std::vector<scan::SubItem> groups[std::size(kGroups)];
  for (Session& s : find_old_sessions(home, now)) {
    uint64_t age = age_of(s.modified, now);
    for (size_t g = 0; g < std::size(kGroups); ++g) {
      if (age < kGroups[g].from || (kGroups[g].below != 0 && age >= kGroups[g].below)) continue;
      groups[g].push_back(scan::SubItem{s.project + ", " + calendar::utc_date(int64_t(s.modified)), std::move(s.path), s.size,
                                        "file", s.tool});
      break;
    }
  }
  scan::CategoryData data;
  for (size_t g = 0; g < std::size(kGroups); ++g) {
    if (groups[g].empty()) continue;
    scan::sort_largest_first(groups[g]);
    scan::CategoryItem item;
    item.category_name =
        std::string(kGroups[g].label) + " (" + std::to_string(groups[g].size()) + " sessions)";
    item.path = groups[g].front().path;
    for (const auto& sub : groups[g]) item.size += sub.size;
    item.sub_items = std::move(groups[g]);
    item.explanation = kExplanation;
    item.reclaim = scan::Reclaim::Judgment;
    data.size += item.size;
    data.items.push_back(std::move(item));
  }
  return data;
}

}  // namespace agent_sessions
