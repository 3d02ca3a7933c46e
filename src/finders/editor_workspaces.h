// Orphaned editor workspaces: sub-folders of an editor's workspace storage
// whose project folder (recorded in their workspace.json) is gone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/progress.h"
#include "scan/records.h"

namespace editor_workspaces {

// The project path a workspace.json text records: its "folder" (or, when
// that key is absent, "workspace") string as a "file://" address without
// host, percent-decoded. Nothing when the text does not give one.
std::optional<std::string> recorded_project(std::string_view workspace_json);

// The sub-folders of `storage` whose recorded project does not exist, in
// listing order; a project for which `check` answers false is never tested.
std::vector<std::string> orphaned_workspaces(const std::string& storage,
                                             const std::function<bool(const std::string&)>& check);

// false only for a path on a volume under "/Volumes" that is not mounted.
bool volume_mounted(const std::string& path);

// Appends one finding per editor with orphaned workspaces, in editor-table
// order, to `data` (after the tool caches) and adds their sizes.
void scan(const std::string& home, scan::ScanState& state, scan::CategoryData& data);

}  // namespace editor_workspaces
