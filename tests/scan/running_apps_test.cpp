#include "scan/running_apps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fixture.h"

namespace {

using Names = std::vector<std::string>;

// Fake lsappinfo (prints the recorded listing) and pgrep (exits 0 for the
// names in `running_processes`) alone on a private PATH; pgrep logs its
// arguments.
struct FakeTools {
  support::TempDir dir;
  std::optional<support::ScopedEnv> path;

  FakeTools(const std::string& listing, const std::string& running_processes, bool with_pgrep = true) {
    support::write_file(dir / "listing.txt", listing);
    write_tool("lsappinfo", "#!/bin/sh\nwhile IFS= read -r l; do printf '%s\\n' \"$l\"; done < '" + dir / "listing.txt" +
                                "'\nexit 3\n");
    if (with_pgrep)
      write_tool("pgrep", "#!/bin/sh\necho \"$*\" >> '" + dir / "pgrep.log" + "'\nfor p in " + running_processes +
                              "; do [ \"$2\" = \"$p\" ] && exit 0; done\nexit 1\n");
    path.emplace("PATH", dir.path());
  }
  void write_tool(const std::string& name, const std::string& body) {
    support::write_file(dir / name, body);
    ::chmod((dir / name).c_str(), 0755);
  }
  std::string pgrep_log() { return support::read_text(dir / "pgrep.log"); }
};

const char* kListing =
    "1) \"Slack\" ASN:0x0-0x1c01c:\n"
    "    bundleID=\"com.tinyspeck.slackmacgap\"\r\n"
    "2) \"Zed\" ASN:0x0-0x2d02d:\n"
    "    bundleID=\"dev.zed.Zed\"\n"
    "3) \"IntelliJ IDEA\"\n"
    "    bundleID=\"com.jetbrains.intellij\"\n"
    "4) \"Chrome\"\n"
    "    bundleID=\"com.google.Chrome\"\n"
    "5) \"Cursor\"\n"
    "    bundleID=\"com.todesktop.230313mzl4w4u92\"\n"
    "6) broken\n"
    "    bundleID=\"com.hnc.discord\n"
    "7) empty\n"
    "    bundleID=\"\"\n";

TEST(RunningApps, ParsesIdentifiersLowerCased) {
  auto ids = running_apps::parse_bundle_ids(kListing);
  EXPECT_EQ(ids, (std::set<std::string>{"com.tinyspeck.slackmacgap", "dev.zed.zed", "com.jetbrains.intellij",
                                        "com.google.chrome", "com.todesktop.230313mzl4w4u92"}));
  EXPECT_EQ(running_apps::parse_bundle_ids("bundleID=\"COM.\xC3\x89X\"\n"), (std::set<std::string>{"com.\xC3\xA9x"}));
  EXPECT_TRUE(running_apps::parse_bundle_ids("bundleID=\"a\xFF\"\n").empty());  // not UTF-8: nothing
}

TEST(RunningApps, AnswersInInputOrderOnceEach) {
  FakeTools tools(kListing, "ollama");
  struct Case {
    Names in, out;
  } cases[] = {
      {{"Slack", "Slack"}, {"Slack"}},
      {{"Zed Editor Cache"}, {"Zed Editor Cache"}},
      {{"JetBrains IDE Caches"}, {"JetBrains IDE Caches"}},
      {{"Google Chrome", "Cursor"}, {"Google Chrome", "Cursor"}},
      {{"Cursor", "Google Chrome Canary"}, {"Cursor", "Google Chrome Canary"}},  // the row's other name
      {{"Discord", "User Caches", "Spotify Cache"}, {}},
      {{"Ollama Models", "Codex Cache"}, {"Ollama Models"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(running_apps::check_running_apps(c.in), c.out) << ::testing::PrintToString(c.in);
  EXPECT_EQ(tools.pgrep_log(), "-x ollama\n-x codex\n");
}

TEST(RunningApps, PrefixNeedsTheDotAndMissingToolsMeanNothingRuns) {
  {
    FakeTools tools("    bundleID=\"com.jetbrains\"\n", "", /*with_pgrep=*/false);
    EXPECT_EQ(running_apps::check_running_apps({"JetBrains IDE Caches", "Ollama Models"}), Names{});
  }
  support::TempDir empty;
  support::ScopedEnv path("PATH", empty.path());
  EXPECT_TRUE(running_apps::running_bundle_ids().empty());
  EXPECT_EQ(running_apps::check_running_apps({"Slack", "Claude Code Debug Logs"}), Names{});
}

TEST(RunningApps, TableHoldsFiftyRowsWithUniqueNames) {
  const auto& rows = running_apps::app_entries();
  EXPECT_EQ(rows.size(), 50u);
  std::set<std::string> seen;
  for (const auto& r : rows)
    for (const char* n : r.item_names) EXPECT_TRUE(seen.insert(n).second) << n;
}

}  // namespace
