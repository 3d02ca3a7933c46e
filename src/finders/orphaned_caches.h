// Caches of six developer tools that look no longer installed. The tool test
// can be wrong (a tool run through a project's wrapper or installed with its
// app is often not on the search path), so a finding offers only what the
// tool regenerates, rated as the catalogue rates the same folder.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "scan/progress.h"
#include "scan/records.h"

namespace orphaned_caches {

struct ToolCache {
  const char* label;   // categoryName and explanation key
  const char* folder;  // under the home folder
  const char* tool;    // the program whose absence orphans the cache
  // The folders inside `folder` the tool regenerates, each offered as a part
  // of its own; empty: the whole folder is the one part.
  std::span<const char* const> parts;
  scan::Reclaim reclaim;
};

// Gradle rebuilds these; its properties (signing and repository passwords),
// init scripts and anything else at the top of ~/.gradle stay.
inline constexpr const char* kGradleParts[] = {"caches", "wrapper/dists", "daemon", "native", "jdks"};

// Windsurf's folder also holds its memories, rules and settings: the user's
// call. The others rate as the catalogue's rows for the same folders (a
// local Maven repository and Ollama's models may also hold what the user
// made there).
inline constexpr ToolCache kToolCaches[] = {
    {"Orphaned Windsurf Data", ".codeium", "windsurf", {}, scan::Reclaim::Judgment},
    {"Orphaned Gradle Cache", ".gradle", "gradle", kGradleParts, scan::Reclaim::Costly},
    {"Orphaned Go Module Cache", "go/pkg/mod", "go", {}, scan::Reclaim::Costly},
    {"Orphaned Maven Repository", ".m2/repository", "mvn", {}, scan::Reclaim::Costly},
    {"Orphaned Conda Packages", ".conda/pkgs", "conda", {}, scan::Reclaim::Free},
    {"Orphaned Ollama Models", ".ollama/models", "ollama", {}, scan::Reclaim::Costly},
};

// The search path of the tool test: the process's own PATH, then the usual
// install locations. An app started from the desktop or at login often gets
// a bare PATH, on which installed tools would look missing and their caches
// would be offered for deletion.
std::string tool_search_path(const std::string& home);

// Whether `tool` is installed, asked of `sh` (`command -v`) on that search
// path. A shell that cannot start counts the tool as installed.
bool tool_installed(const std::string& tool, const std::string& home);

// Whether one of the projects builds with a Gradle wrapper: "gradlew" beside
// a Gradle build or settings file, in the project folder or a folder
// directly inside it (an app's "android" folder, say). Such a project runs
// Gradle without any "gradle" on the search path.
bool gradle_wrapper_in(const std::vector<std::string>& projects);

// What the tool test said of each row of kToolCaches, asked ahead of the
// findings (a shell takes milliseconds to start, and the tools need not wait
// for the projects); a row not asked is asked when its findings are made.
enum class Answer : uint8_t { NotAsked, Installed, Missing };
struct ToolAnswers {
  Answer of[std::size(kToolCaches)] = {};
};
// Asks the tool test of each row whose folder is there now.
ToolAnswers ask_tools(const std::string& home, const scan::ScanState& state);

// The tool-cache findings, largest first. `projects`: the scan's project
// list, for the Gradle wrapper test. `before_measuring`, when given, is
// called with a row's folder before it is measured (the scan run waits
// there for folders other steps measure). `asked`: the tool test's answers
// asked ahead, when there are some.
scan::CategoryData scan(const std::string& home, scan::ScanState& state, const std::vector<std::string>& projects,
                        const std::function<void(const std::string& folder)>& before_measuring = nullptr,
                        const ToolAnswers* asked = nullptr);

}  // namespace orphaned_caches
