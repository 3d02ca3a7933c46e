#include "finders/editor_workspaces.h"

#include <cerrno>
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "platform/platform.h"
#include "scan/catalogue.h"
#include "scan/explanations.h"
#include "scan/path_rules.h"
#include "scan/walks.h"

namespace editor_workspaces {

namespace {

// Path components as path parsing sees them: a leading "/" is one, empty
// and "." pieces after it are dropped.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  if (!path.empty() && path.front() == '/') out.push_back("/");
  bool first = true;
  for (const std::string& piece : base::split(path, "/")) {
    bool leading = first && out.empty();
    first = false;
    if (piece.empty() || (piece == "." && !leading)) continue;
    out.push_back(piece);
  }
  return out;
}

}  // namespace

std::optional<std::string> recorded_project(std::string_view workspace_json) {
  if (!base::is_valid_utf8(workspace_json)) return std::nullopt;
  base::Json doc = base::parse_json(workspace_json);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  const char* key = doc.contains("folder") ? "folder" : "workspace";
  if (!doc.contains(key) || !doc[key].is_string()) return std::nullopt;  // a non-string "folder" is not replaced
  std::string address = doc[key].get<std::string>();
  if (!base::starts_with(address, "file://")) return std::nullopt;
  std::string path = base::lossy_utf8(base::percent_decode(std::string_view(address).substr(7)));
  if (path.empty() || path.front() != '/') return std::nullopt;  // an address with a host part
  return path;
}

std::vector<std::string> orphaned_workspaces(const std::string& storage,
                                             const std::function<bool(const std::string&)>& check) {
  std::vector<std::string> out;
  auto entries = fswalk::names(storage);
  if (!entries) return out;
  for (const std::string& entry : *entries) {
    std::string dir = base::join(storage, entry);
    // A workspace record is a few hundred bytes; a pipe or device planted in
    // its place is not read.
    auto text = base::read_regular_file(base::join(dir, "workspace.json"), 1 << 20);
    if (!text) continue;
    auto project = recorded_project(*text);
    if (!project || !check(*project)) continue;
    struct stat st;
    if (::stat(project->c_str(), &st) == 0 || errno != ENOENT) continue;  // present, or cannot tell
    out.push_back(dir);
  }
  return out;
}

bool volume_mounted(const std::string& path) {
  std::vector<std::string> parts = components(path);
  if (parts.size() < 3 || parts[1] != "Volumes") return true;
  return fswalk::stat_follow(base::join("/Volumes", parts[2])).has_value();
}

void scan(const std::string& home, scan::ScanState& state, scan::CategoryData& data) {
  for (const char* editor : catalogue::EDITORS) {
    // The editor's folder, then where the platform's build of it keeps the
    // same folder (on Linux, under $XDG_CONFIG_HOME).
    const std::string folder = scan::app_support(home, editor);
    std::vector<std::string> folders{folder};
    for (auto& place : platform::kept_places(home, folder)) folders.push_back(std::move(place));
    for (const std::string& editor_folder : folders) {
      if (state.cancel_requested()) return;
      std::string storage = base::join(editor_folder, "User/workspaceStorage");
      scan::CategoryItem item;
      for (const std::string& dir : orphaned_workspaces(storage, volume_mounted)) {
        auto sub = scan::sub_item_for_path(dir, state, false);
        if (!sub) continue;
        item.size += sub->size;
        item.sub_items.push_back(std::move(*sub));
      }
      if (item.size == 0) continue;
      item.category_name = std::string("Orphaned ") + editor + " Workspaces";
      item.path = storage;
      item.explanation = explanations::for_category("Orphaned Editor Workspaces");
      item.reclaim = scan::Reclaim::Judgment;
      data.size += item.size;
      data.items.push_back(std::move(item));
    }
  }
}

}  // namespace editor_workspaces
