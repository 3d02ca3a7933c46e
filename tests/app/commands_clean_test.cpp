#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/prescan.h"
#include "base/paths.h"
#include "support/clean_support.h"
#include "support/fixture.h"

namespace {

struct Answer {
  bool ok = false;
  std::string text;
};

Answer call(app::App& app, const std::string& name, const std::string& args_json) {
  Answer a;
  bool handled = commands::dispatch_command(app, name, base::parse_json(args_json), [&](bool ok, const std::string& t) {
    a.ok = ok;
    a.text = t;
  });
  commands::wait_for_tasks();  // the clean and the Trash answer from a task of their own
  EXPECT_TRUE(handled) << name;
  return a;
}

TEST(CleanCommands, TrashPathsMayBeMissingNullOrAListButNothingElse) {
  for (const char* trash : {"", R"(,"trashPaths":null)", R"(,"trashPaths":[])"}) {
    clean_support::CleanWorld w;
    std::string f = w.home.file("Library/Caches/f", "x");
    auto a = call(w.app, "clean_files",
                  R"({"paths":[")" + f + R"("],"ignoreSystemWriteFailures":false,"keepPaths":[])" + trash + "}");
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, R"({"success":true,"reclaimedBytes":1,"trashedBytes":0,"untouchedPaths":[],"errors":[]})");
    EXPECT_FALSE(support::exists(f));
    EXPECT_FALSE(support::exists(w.trash_files() + "/f"));
  }
  clean_support::CleanWorld w;
  std::string f = w.home.file("Library/Caches/f", "x");
  for (std::string bad : {R"({"paths":["F"],"trashPaths":"F","ignoreSystemWriteFailures":false,"keepPaths":[]})",
                          R"({"paths":["F"],"trashPaths":["F"],"keepPaths":[]})",
                          R"({"paths":["F"],"ignoreSystemWriteFailures":false})"}) {
    bad.replace(bad.find('F'), 1, f);
    auto a = call(w.app, "clean_files", bad);
    EXPECT_FALSE(a.ok) << bad;
    EXPECT_TRUE(support::exists(f)) << bad;
  }
  EXPECT_TRUE(w.rec->events.empty());
}

TEST(CleanCommands, APathHoldingANulCharacterIsRefused) {
  // The checks would read the whole text while the system stops at the NUL:
  // "state.vscdb\0" is not the protected name, yet removes the file.
  clean_support::CleanWorld w;
  std::string db = w.home.file("Library/Application Support/Code/User/globalStorage/state.vscdb", "x");
  std::string kept = w.home.file("Library/Caches/kept/f", "x");
  for (std::string args : {R"({"paths":["P\u0000"],"ignoreSystemWriteFailures":true,"keepPaths":[]})",
                           R"({"paths":["P\u0000"],"trashPaths":["P\u0000"],"ignoreSystemWriteFailures":true,"keepPaths":[]})",
                           R"({"paths":["K\u0000"],"ignoreSystemWriteFailures":true,"keepPaths":["K"]})"}) {
    for (size_t at; (at = args.find("\"P")) != std::string::npos;) args.replace(at + 1, 1, db);
    for (size_t at; (at = args.find("\"K")) != std::string::npos;) args.replace(at + 1, 1, base::parent(kept));
    auto a = call(w.app, "clean_files", args);
    EXPECT_FALSE(a.ok) << args << " answered " << a.text;
    EXPECT_NE(a.text.find("`paths`"), std::string::npos) << a.text;
  }
  EXPECT_TRUE(support::exists(db));
  EXPECT_TRUE(support::exists(kept));
}

TEST(CleanCommands, EmptyTrashRunningAppsAndIndexStatus) {
  clean_support::CleanWorld w;
  support::ScopedEnv xdg("XDG_DATA_HOME", w.home.root() + "/xdg");
  auto trash = call(w.app, "empty_trash", "{}");
  ASSERT_TRUE(trash.ok);
  EXPECT_EQ(trash.text, "0");

  support::TempDir no_tools;
  support::ScopedEnv path("PATH", no_tools.path());
  EXPECT_EQ(call(w.app, "check_running_apps", R"({"names":["Slack"]})").text, "[]");
  EXPECT_FALSE(call(w.app, "check_running_apps", "{}").ok);

  EXPECT_EQ(call(w.app, "get_prescan_status", "{}").text,
            R"({"enabled":true,"active":false,"indexedDirs":0,"lastRunAt":0,"currentPath":""})");
  auto off = call(w.app, "set_prescan_enabled", R"({"enabled":false})");
  ASSERT_TRUE(off.ok) << off.text;
  EXPECT_EQ(off.text, R"({"enabled":false,"active":false,"indexedDirs":0,"lastRunAt":0,"currentPath":""})");
  EXPECT_FALSE(call(w.app, "set_prescan_enabled", R"({"enabled":"no"})").ok);
}

}  // namespace
