// Caches of six developer tools that are no longer installed.
#pragma once

#include <string>
#include <vector>

#include "scan/progress.h"
#include "scan/records.h"

namespace orphaned_caches {

struct ToolCache {
  const char* label;   // categoryName and explanation key
  const char* folder;  // under the home folder
  const char* tool;    // the program whose absence orphans the cache
};

inline constexpr ToolCache kToolCaches[] = {
    {"Orphaned Windsurf Data", ".codeium", "windsurf"},
    {"Orphaned Gradle Cache", ".gradle", "gradle"},
    {"Orphaned Go Module Cache", "go/pkg/mod", "go"},
    {"Orphaned Maven Repository", ".m2/repository", "mvn"},
    {"Orphaned Conda Packages", ".conda/pkgs", "conda"},
    {"Orphaned Ollama Models", ".ollama/models", "ollama"},
};

// The search path of the tool test: the process's own PATH, then the usual
// install locations. An app started from the desktop or at login often gets
// a bare PATH, on which installed tools would look missing and their caches
// would be offered for deletion.
std::string tool_search_path(const std::string& home);

// Whether `tool` is installed, asked of `sh` (`command -v`) on that search
// path. A shell that cannot start counts the tool as installed.
bool tool_installed(const std::string& tool, const std::string& home);

// The tool-cache findings, largest first.
scan::CategoryData scan(const std::string& home, scan::ScanState& state);

}  // namespace orphaned_caches
