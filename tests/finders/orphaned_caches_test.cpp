/*
 * Checks two finders that report leftovers: caches whose command line tool cannot be found, and
 * editor workspaces whose project folder is gone. The cache scan looks at which known folders
 * exist, asks a shell whether each one's tool is on an extended search path, and offers the rows
 * whose tool is missing. The editor scan then adds its rows and bytes to the same result. Both
 * leave a row out when the evidence is unclear, such as no shell, an unreadable workspace record
 * or an unmounted volume. Fake tools and a fake home keep most outcomes independent of the
 * machine.
 */
#include "finders/orphaned_caches.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/paths.h"
#include "base/tool_runner.h"
#include "finders/editor_workspaces.h"
#include "scan/catalogue.h"
#include "scan/explanations.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The install locations outside the home folder that the tool test adds.
constexpr const char* kSystemInstallDirs = "/usr/local/bin:/opt/homebrew/bin:/opt/local/bin:/usr/local/go/bin:"
                                           "/opt/conda/bin:/snap/bin";

struct OrphanedCachesTest : ::testing::Test {
  support::FakeHome h;
  support::FakeTools tools;
  std::shared_ptr<scan::ScanControl> control = std::make_shared<scan::ScanControl>();
  // Built from `control`, which must therefore be declared first. The tests keep that pointer so
  // they can raise the cancel flag.
  scan::ScanState state{control, "scan-progress"};

  OrphanedCachesTest() {
    tools.isolate();
    // The tool lookup runs through sh, and the isolated search path would otherwise have none;
    // without a shell no cache is offered at all.
    h.symlink(tools.bin_dir() + "/sh", "/bin/sh");
  }
  // These tests need the tools to be absent from this machine's usual
  // install folders (the home folder is the fixture's).
  bool machine_has(const char* tool) { return base::find_on_path(tool, kSystemInstallDirs).has_value(); }

  static std::vector<std::string> labels(const scan::CategoryData& d) {
    std::vector<std::string> out;
    for (const auto& i : d.items) out.push_back(i.category_name);
    return out;
  }
};

TEST_F(OrphanedCachesTest, CachesOfMissingToolsLargestFirst) {
  // The real shell also searches the system install folders, so a tool really present there would
  // remove an expected row.
  if (machine_has("windsurf") || machine_has("conda") || machine_has("ollama")) GTEST_SKIP();
  h.file_of_size(".codeium/windsurf/x", 8192);
  h.file_of_size(".conda/pkgs/numpy/y", 16384);
  h.file_of_size(".gradle/caches/z", 32768);
  // Its 32768 bytes would put this cache first if the tool were taken as missing.
  tools.add("gradle");  // installed: on the search path
  h.dir(".ollama/models");  // missing tool, but nothing allocated

  scan::CategoryData d = orphaned_caches::scan(h.home(), state, {});
  EXPECT_THAT(labels(d), ElementsAre("Orphaned Conda Packages", "Orphaned Windsurf Data"));
  // The total covers offered rows only: the Gradle cache and the empty model folder add nothing.
  EXPECT_EQ(d.size, 16384u + 8192);
  const auto& conda = d.items[0];
  EXPECT_EQ(conda.path, h.path(".conda/pkgs"));
  EXPECT_EQ(conda.size, 16384u);
  EXPECT_EQ(conda.reclaim, scan::Reclaim::Free);
  EXPECT_EQ(conda.explanation, explanations::for_category("Orphaned Conda Packages"));
  ASSERT_EQ(conda.sub_items.size(), 1u);
  EXPECT_EQ(conda.sub_items[0].name, ".conda/pkgs");
  EXPECT_EQ(conda.sub_items[0].path, conda.path);
  EXPECT_EQ(conda.sub_items[0].size, 16384u);
  EXPECT_EQ(conda.sub_items[0].type, "directory");
  EXPECT_EQ(conda.sub_items[0].confidence, "confirmed");
}

TEST_F(OrphanedCachesTest, EachRowOffersWhatItsToolRegeneratesRatedAsTheCatalogueRatesIt) {
  // The fake shell fails each lookup, so the result does not depend on what this machine has and
  // no skip is needed.
  tools.add("sh", "", 1);  // every tool missing
  // This file, init.d and wrapper/own.txt are the user's own settings, which Gradle could not
  // bring back. None of them may show up among the parts checked below.
  h.file(".gradle/gradle.properties", "signing.password=secret\n");
  h.file(".gradle/init.d/repos.gradle", "");
  h.file_of_size(".gradle/caches/modules-2/a.jar", 16384);
  h.file_of_size(".gradle/wrapper/dists/gradle-8.5-bin/x.zip", 8192);
  h.file_of_size(".gradle/wrapper/own.txt", 4096);
  h.file_of_size(".gradle/daemon/8.5/registry.bin", 4096);
  h.file_of_size("elsewhere/jdk/bin/java", 4096);
  h.symlink(".gradle/jdks", h.path("elsewhere/jdk"));  // a link is not the tool's folder
  h.file_of_size(".codeium/windsurf/memories/global_rules.md", 4096);
  h.file_of_size(".m2/repository/a", 4096);
  h.file_of_size("go/pkg/mod/b", 4096);
  h.file_of_size(".conda/pkgs/c", 4096);
  h.file_of_size(".ollama/models/d", 4096);

  const std::map<std::string, scan::Reclaim> want = {
      {"Orphaned Windsurf Data", scan::Reclaim::Judgment},  {"Orphaned Gradle Cache", scan::Reclaim::Costly},
      {"Orphaned Go Module Cache", scan::Reclaim::Costly},  {"Orphaned Maven Repository", scan::Reclaim::Costly},
      {"Orphaned Conda Packages", scan::Reclaim::Free},     {"Orphaned Ollama Models", scan::Reclaim::Costly},
  };
  scan::CategoryData d = orphaned_caches::scan(h.home(), state, {});
  // Comparing whole maps makes a surplus row fail as well as a missing one or a wrong class.
  std::map<std::string, scan::Reclaim> got;
  for (const auto& i : d.items) got[i.category_name] = i.reclaim;
  EXPECT_EQ(got, want);

  const auto& gradle = *std::find_if(d.items.begin(), d.items.end(),
                                     [](const auto& i) { return i.category_name == "Orphaned Gradle Cache"; });
  // The row points at the parent folder, which also holds the user's own files. Only the sub-items
  // say what is actually offered, so the parent must not be read as the thing to remove.
  EXPECT_EQ(gradle.path, h.path(".gradle"));
  std::vector<std::pair<std::string, std::string>> parts;
  uint64_t sum = 0;
  for (const auto& s : gradle.sub_items) {
    parts.push_back({s.name, s.path});
    EXPECT_EQ(s.confidence, "confirmed");
    sum += s.size;
  }
  EXPECT_THAT(parts, ElementsAre(std::pair{".gradle/caches", h.path(".gradle/caches")},
                                 std::pair{".gradle/wrapper/dists", h.path(".gradle/wrapper/dists")},
                                 std::pair{".gradle/daemon", h.path(".gradle/daemon")}));
  // The row's size is the sum of its offered parts, so the settings files and the linked jdks
  // folder are not counted.
  EXPECT_EQ(gradle.size, sum);
  EXPECT_EQ(gradle.explanation, explanations::for_category("Orphaned Gradle Cache"));
}

// The tool test only asks whether a command is on the search path: a
// Gradle wrapper, or a tool installed elsewhere, is not seen. Each row's
// text says just that, and promises no more than its class: only a free row
// says "Safe to remove", and none says nothing can use what it offers.
TEST(OrphanedCacheTexts, SayWhatTheToolTestKnowsAndMatchTheirClass) {
  for (const orphaned_caches::ToolCache& row : orphaned_caches::kToolCaches) {
    SCOPED_TRACE(row.label);
    const auto text = explanations::for_category(row.label);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("the `" + std::string(row.tool) + "` command was not found on the search path"),
              std::string::npos);
    for (const char* claim : {"no longer installed", "nothing on this machine", "Nothing uses"})
      EXPECT_EQ(text->find(claim), std::string::npos) << claim;
    // Compares two truths, so it fails both when a free row lacks the phrase and when any other
    // row has it.
    EXPECT_EQ(text->find("Safe to remove") != std::string::npos, row.reclaim == scan::Reclaim::Free);
  }
}

// A folder the catalogue also offers rates the same here: Go's, Maven's and
// Ollama's are costly, conda's package cache free ("Conda Package Cache").
TEST(OrphanedCacheTexts, ARowRatesItsFolderAsTheCatalogueRatesIt) {
  const std::string home = "/home/ann";
  std::vector<catalogue::ReclaimDefinition> rows = catalogue::developer_definitions(home, true);
  for (auto& r : catalogue::ai_definitions(home)) rows.push_back(r);
  // Counts the folders found on both sides. Without the final check, a changed path would leave no
  // pairs to compare and the test would pass without testing anything.
  int shared = 0;
  for (const orphaned_caches::ToolCache& row : orphaned_caches::kToolCaches)
    for (const auto& c : rows)
      if (c.path == base::join(home, row.folder)) {
        EXPECT_EQ(row.reclaim, c.reclaim) << row.label << " / " << c.name;
        ++shared;
      }
  EXPECT_EQ(shared, 4);
}

// The script and a build file must sit in the same folder, and that folder must be the project
// itself or a visible one directly inside it.
TEST(GradleWrapper, ABuildWithItsWrapperInAProjectOrJustInsideIt) {
  support::FakeHome h;
  struct Case {
    std::vector<std::string> files;  // under the project folder "p"
    bool in_use;
  };
  const Case cases[] = {
      {{"gradlew", "build.gradle"}, true},
      {{"gradlew", "settings.gradle.kts"}, true},
      {{"android/gradlew", "android/build.gradle.kts"}, true},
      {{"gradlew"}, false},                                  // a script of that name alone
      {{"build.gradle"}, false},                             // a build run by an installed Gradle
      {{"android/gradlew", "build.gradle"}, false},          // not beside each other
      {{".hidden/gradlew", ".hidden/build.gradle"}, false},  // hidden folders are not part of the build
      {{"a/b/gradlew", "a/b/build.gradle"}, false},          // deeper is another project's business
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a fresh folder, p0, p1 and so on, so files from an earlier case cannot
    // satisfy a later one.
    const std::string project = "p" + std::to_string(n++);
    for (const auto& f : c.files) h.file(project + "/" + f, "");
    // The first folder does not exist, which shows that a missing project does not end the search
    // before the next one.
    EXPECT_EQ(orphaned_caches::gradle_wrapper_in({h.path("none"), h.path(project)}), c.in_use)
        << testing::PrintToString(c.files);
  }
  EXPECT_FALSE(orphaned_caches::gradle_wrapper_in({}));
}

TEST_F(OrphanedCachesTest, ToolsInUsualInstallFoldersCountAsInstalled) {
  // A desktop-started app often has a bare PATH; the tools below are found
  // only in install folders under the home folder.
  const std::pair<const char*, const char*> rows[] = {
      {".m2/repository/a", ".local/bin/mvn"},       {"go/pkg/mod/b", "go/bin/go"},
      {".conda/pkgs/c", "miniconda3/bin/conda"},   {".gradle/d", "bin/gradle"},
      {".ollama/models/e", "anaconda3/bin/ollama"}, {".codeium/f", ".cargo/bin/windsurf"},
  };
  // Every row pairs a cache with a tool in a home install folder, spread over several of those
  // folders so that each folder used is needed for the empty result.
  for (const auto& [cache, tool] : rows) {
    h.file_of_size(cache, 4096);
    support::write_file(h.path(tool), "#!/bin/sh\nexit 0\n");
    // The lookup accepts only executable files, so without this the tools would count as missing.
    ASSERT_EQ(::chmod(h.path(tool).c_str(), 0755), 0);
  }
  EXPECT_THAT(orphaned_caches::scan(h.home(), state, {}).items, IsEmpty());
}

TEST_F(OrphanedCachesTest, TheToolNameTravelsAsAnArgument) {
  h.file_of_size(".m2/repository/a", 4096);
  // A plain file in the cache's place is passed over before the lookup, which is why no call for
  // gradle is expected.
  h.file(".gradle", "a file, not a cache folder");
  tools.add("sh", "", 1);  // every tool missing
  scan::CategoryData d = orphaned_caches::scan(h.home(), state, {});
  EXPECT_THAT(labels(d), ElementsAre("Orphaned Maven Repository"));
  // The script text is fixed: "sh" fills $0 and the tool's name arrives as $1, so the shell never
  // parses the name as code. A change that pasted the name into the script would alter this call.
  EXPECT_EQ(tools.calls("sh"), (support::Calls{{"-c", "command -v \"$1\"", "sh", "mvn"}}));
}

// Tools can be asked before the scan and the answers handed in, one per row at the same index as
// the cache table. The scan trusts an answer it is given and runs the shell only for a row that
// has none.
TEST_F(OrphanedCachesTest, AnswersAskedAheadAreUsedAndOnlyARowNotAskedIsAskedAgain) {
  h.file_of_size(".m2/repository/a", 4096);
  h.file_of_size(".conda/pkgs/c", 8192);
  tools.add("sh", "", 1);  // every tool missing
  orphaned_caches::ToolAnswers asked = orphaned_caches::ask_tools(h.home(), state);
  // Only the rows whose folders are there are asked.
  EXPECT_EQ(tools.calls("sh"), (support::Calls{{"-c", "command -v \"$1\"", "sh", "mvn"},
                                               {"-c", "command -v \"$1\"", "sh", "conda"}}));
  // Asked ahead as installed: kept out without asking again.
  for (size_t i = 0; i < std::size(orphaned_caches::kToolCaches); ++i)
    if (std::string_view(orphaned_caches::kToolCaches[i].tool) == "conda")
      asked.of[i] = orphaned_caches::Answer::Installed;
  h.file_of_size(".codeium/b", 2048);  // there only after the tools were asked
  scan::CategoryData d = orphaned_caches::scan(h.home(), state, {}, nullptr, &asked);
  // The fake shell would still call conda missing, so its absence here proves the prepared answer
  // was used. Maven's 4096 bytes come before Windsurf's 2048.
  EXPECT_THAT(labels(d), ElementsAre("Orphaned Maven Repository", "Orphaned Windsurf Data"));
  // Two calls from asking ahead and one from the scan, for the folder that appeared in between.
  EXPECT_EQ(tools.calls("sh").size(), 3u);
  EXPECT_EQ(tools.calls("sh").back().back(), "windsurf");
}

// A lookup that cannot run is not the same as a tool that is missing, and only the second may
// offer a cache for removal.
TEST_F(OrphanedCachesTest, WithoutAShellNothingIsOffered) {
  ::unlink((tools.bin_dir() + "/sh").c_str());
  h.file_of_size(".m2/repository/a", 4096);
  h.file_of_size(".codeium/b", 4096);
  EXPECT_THAT(orphaned_caches::scan(h.home(), state, {}).items, IsEmpty());
}

TEST_F(OrphanedCachesTest, ACancelledScanStopsBeforeTheNextRow) {
  h.file_of_size(".m2/repository/a", 4096);
  tools.add("sh", "", 1);  // every tool missing
  control->cancel_requested = true;
  EXPECT_THAT(orphaned_caches::scan(h.home(), state, {}).items, IsEmpty());
  // The flag is checked before the lookup, so a cancelled scan does not even start a shell.
  EXPECT_THAT(tools.calls("sh"), IsEmpty());
}

// The user's own PATH comes first, so its entries win over the added folders.
TEST(ToolSearchPath, AddsTheUsualInstallFoldersAfterTheOwnPath) {
  support::ScopedEnv path("PATH", "/own/bin");
  EXPECT_EQ(orphaned_caches::tool_search_path("/home/me"),
            "/own/bin:/usr/local/bin:/opt/homebrew/bin:/opt/local/bin:/home/me/.local/bin:/home/me/bin:"
            "/home/me/go/bin:/usr/local/go/bin:/home/me/.cargo/bin:/home/me/miniconda3/bin:"
            "/home/me/anaconda3/bin:/opt/conda/bin:/snap/bin");
  // No relative entries when the home folder is not absolute.
  EXPECT_EQ(orphaned_caches::tool_search_path(""),
            "/own/bin:/usr/local/bin:/opt/homebrew/bin:/opt/local/bin:/usr/local/go/bin:/opt/conda/bin:/snap/bin");
}

// --- editor workspaces ---

std::string workspace(support::FakeHome& h, const std::string& editor, const std::string& id,
                      const std::string& json, uint64_t filler = 0) {
  // Lays out one workspace the way the editors store it and returns its full path. The filler
  // gives it a noticeable size besides the small JSON record.
  std::string rel = "Library/Application Support/" + editor + "/User/workspaceStorage/" + id;
  h.file(rel + "/workspace.json", json);
  if (filler) h.file_of_size(rel + "/state.vscdb", filler);
  return h.path(rel);
}

// The address goes in unescaped, so it must not contain quotes or backslashes.
std::string folder_json(const std::string& address) { return "{\"folder\":\"" + address + "\"}"; }

// An empty result means the record does not name a local project, and such a workspace cannot be
// called orphaned.
TEST(EditorWorkspaces, RecordedProject) {
  struct Case {
    std::string json;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {folder_json("file:///Users/me/My%20App"), "/Users/me/My App"},
      {folder_json("file:///a/%2fb%2F%41"), "/a//b/A"},
      {folder_json("file:///a/100%zz/%4"), "/a/100%zz/%4"},
      {folder_json("file:///a/%ff"), "/a/\xEF\xBF\xBD"},  // a decoded byte that is not UTF-8
      {"{\"workspace\":\"file:///Users/me/w.code-workspace\"}", "/Users/me/w.code-workspace"},
      {"{\"folder\":null,\"workspace\":\"file:///x\"}", std::nullopt},
      {"{\"folder\":7}", std::nullopt},
      {folder_json("file://server/share/p"), std::nullopt},
      {folder_json("vscode-remote://ssh/p"), std::nullopt},
      {folder_json("file://"), std::nullopt},
      {"[\"file:///x\"]", std::nullopt},
      {"{\"folder\":", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(editor_workspaces::recorded_project(c.json), c.path) << c.json;
}

// Only a workspace with a readable record and an absent project counts. Those with a broken record
// or none are left alone, as nothing shows that their project is gone.
TEST(EditorWorkspaces, OrphansAreThoseWhoseProjectIsGone) {
  support::FakeHome h;
  h.dir("projects/Present App");
  std::string gone = workspace(h, "Code", "a", folder_json("file://" + h.path("projects/Gone%20App")));
  workspace(h, "Code", "b", folder_json("file://" + h.path("projects/Present%20App")));
  workspace(h, "Code", "c", "not json");
  h.dir("Library/Application Support/Code/User/workspaceStorage/d");  // no workspace.json
  std::string on_volume = workspace(h, "Code", "e", folder_json("file:///Volumes/Backup/proj"));

  std::string storage = h.path("Library/Application Support/Code/User/workspaceStorage");
  // Treats every volume as mounted, so the project on the Backup volume looks deleted. With the
  // real check in its place, an unplugged disk is not mistaken for a removed project.
  auto all = [](const std::string&) { return true; };
  EXPECT_THAT(editor_workspaces::orphaned_workspaces(storage, all), testing::UnorderedElementsAre(gone, on_volume));
  EXPECT_THAT(editor_workspaces::orphaned_workspaces(storage, editor_workspaces::volume_mounted),
              ElementsAre(gone));
  EXPECT_THAT(editor_workspaces::orphaned_workspaces(h.path("nowhere"), all), IsEmpty());
}

// Answers false only for a path on a named volume under /Volumes that is absent.
TEST(EditorWorkspaces, VolumeMounted) {
  if (support::exists("/Volumes/tolva-not-mounted")) GTEST_SKIP();
  EXPECT_FALSE(editor_workspaces::volume_mounted("/Volumes/tolva-not-mounted/proj"));
  // Doubled slashes and dot parts are ignored when the volume name is picked out, so this is the
  // same volume as in the line before.
  EXPECT_FALSE(editor_workspaces::volume_mounted("//Volumes/./tolva-not-mounted"));
  EXPECT_TRUE(editor_workspaces::volume_mounted("/Users/me/proj"));
  EXPECT_TRUE(editor_workspaces::volume_mounted("/Volumes"));
  // No volume is named here, so there is nothing that could be unmounted.
  EXPECT_TRUE(editor_workspaces::volume_mounted("/Volumes/"));
  // Relative paths, other letter case and a Volumes folder deeper in the tree do not count as
  // mount points.
  EXPECT_TRUE(editor_workspaces::volume_mounted("Volumes/x/y"));
  EXPECT_TRUE(editor_workspaces::volume_mounted("/volumes/x/y"));
  EXPECT_TRUE(editor_workspaces::volume_mounted("/tmp/Volumes/x"));
}

TEST_F(OrphanedCachesTest, EditorFindingsFollowTheCachesInEditorOrder) {
  if (machine_has("conda")) GTEST_SKIP();
  h.file_of_size(".conda/pkgs/numpy/y", 4096);
  tools.add("sh", "", 1);  // every tool missing
  std::string code_a = workspace(h, "Code", "a", folder_json("file://" + h.path("gone1")), 65536);
  std::string code_b = workspace(h, "Code", "b", folder_json("file://" + h.path("gone2")), 8192);
  std::string cursor = workspace(h, "Cursor", "c", folder_json("file://" + h.path("gone3")), 16384);
  // The home folder serves as a project that exists, so Kiro gets no row.
  workspace(h, "Kiro", "k", folder_json("file://" + h.home()));  // project present

  scan::CategoryData d = orphaned_caches::scan(h.home(), state, {});
  // Taken before the editor scan, which adds to the same total.
  uint64_t caches = d.size;
  editor_workspaces::scan(h.home(), state, d);
  // Cursor comes before Code although Code holds far more, and the small Conda row stays first, so
  // the editor rows are appended in a fixed order and not sorted by size.
  EXPECT_THAT(labels(d), ElementsAre("Orphaned Conda Packages", "Orphaned Cursor Workspaces",
                                     "Orphaned Code Workspaces"));
  const auto& code = d.items[2];
  EXPECT_EQ(code.path, h.path("Library/Application Support/Code/User/workspaceStorage"));
  EXPECT_EQ(code.reclaim, scan::Reclaim::Judgment);
  // The editors share one explanation text, whatever name the row carries.
  EXPECT_EQ(code.explanation, explanations::for_category("Orphaned Editor Workspaces"));
  ASSERT_EQ(code.sub_items.size(), 2u);
  std::vector<std::string> paths{code.sub_items[0].path, code.sub_items[1].path};
  EXPECT_THAT(paths, testing::UnorderedElementsAre(code_a, code_b));
  for (const auto& s : code.sub_items) {
    EXPECT_EQ(s.type, "directory");
    EXPECT_EQ(s.confidence, "");
    EXPECT_EQ(s.name, s.path.substr(s.path.rfind('/') + 1));
  }
  EXPECT_EQ(code.size, code.sub_items[0].size + code.sub_items[1].size);
  // The JSON records take space too, so the size exceeds the 73728 bytes of filler.
  EXPECT_GT(code.size, 65536u + 8192);
  EXPECT_EQ(d.size, caches + d.items[1].size + code.size);
  EXPECT_EQ(d.items[1].sub_items.at(0).path, cursor);
}

// On Linux the editors keep their workspace storage under $XDG_CONFIG_HOME.
TEST_F(OrphanedCachesTest, EditorWorkspacesWhereLinuxKeepsThem) {
  // With the variable unset the scan falls back to .config under the home folder; a value from the
  // test machine would lead it away from the fixture.
  support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const std::string rel = ".config/Code/User/workspaceStorage";
  h.file(rel + "/a/workspace.json", folder_json("file://" + h.path("gone")));
  h.file_of_size(rel + "/a/state.vscdb", 8192);
  h.file(rel + "/b/workspace.json", folder_json("file://" + h.home()));  // project present
  // A second storage folder for the same editor, to show that both places are searched and get
  // separate rows, this one first.
  std::string mac = workspace(h, "Code", "m", folder_json("file://" + h.path("gone2")), 4096);
  scan::CategoryData d;
  // Starts from an empty result, as the editor scan does not need the cache scan to have run.
  editor_workspaces::scan(h.home(), state, d);
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0].path, h.path("Library/Application Support/Code/User/workspaceStorage"));
  EXPECT_EQ(d.items[1].category_name, "Orphaned Code Workspaces");
  EXPECT_EQ(d.items[1].path, h.path(rel));
  EXPECT_EQ(d.items[1].reclaim, scan::Reclaim::Judgment);
  ASSERT_EQ(d.items[1].sub_items.size(), 1u);
  EXPECT_EQ(d.items[1].sub_items[0].path, h.path(rel + "/a"));
}

TEST_F(OrphanedCachesTest, EditorWorkspacesStopOnCancel) {
  workspace(h, "Cursor", "c", folder_json("file://" + h.path("gone")), 4096);
  scan::CategoryData d;
  // Raised before the scan, so the orphaned Cursor workspace adds neither a row nor bytes.
  control->cancel_requested = true;
  editor_workspaces::scan(h.home(), state, d);
  EXPECT_THAT(d.items, IsEmpty());
  EXPECT_EQ(d.size, 0u);
}

}  // namespace
