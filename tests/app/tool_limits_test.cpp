// Every tool the core asks may hang, flood its output or exit while a
// process it started keeps the pipe open. Each caller must then answer as it
// does when the tool is missing, and answer soon: the limits pass on the
// injectable clock, which a helper thread moves while the caller waits.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "app/disk_status.h"
#include "app/volumes.h"
#include "base/clock.h"
#include "finders/app_leftovers.h"
#include "finders/docker_data.h"
#include "finders/git_refs.h"
#include "scan/installer_checks.h"
#include "finders/orphaned_caches.h"
#include "finders/simulators.h"
#include "finders/snapshots.h"
#include "finders/toolchains.h"
#include "scan/path_rules.h"
#include "scan/progress.h"
#include "scan/running_apps.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"
#include "support/moving_clock.h"

namespace {

using namespace std::chrono_literals;

using support::MovingClock;

// Every fake here hangs in sleep or floods with yes once it has logged its
// call; a limit passing before then would cut a fake short that the test
// counts, or a mount that answers at once.
bool every_started_tool_has_logged() { return support::children_all_run({"sleep", "yes"}); }

struct Caller {
  const char* tool;
  // A line the tool would print when it works (a flood repeats it).
  const char* line;
  // The caller's answer, summed up as text.
  std::function<std::string(const support::FakeHome&)> answer;
};

void PrintTo(const Caller& c, std::ostream* os) { *os << c.tool; }

std::string yes_no(bool b) { return b ? "yes" : "no"; }

const std::vector<Caller>& callers() {
  static const std::vector<Caller> all = {
      {"mount", "/dev/disk5s1 on /Volumes/Flood (apfs, local, journaled)",
       [](const support::FakeHome&) {
         // `mount` is asked only while /Volumes holds something: a volume of this namespace's own.
         clean_support::OwnMounts mounts;
         (void)(mounts.tmpfs("/Volumes") && mounts.tmpfs("/Volumes/Flood"));
         return std::to_string(scan::scannable_volume_roots().size());
       }},
      {"df", "/dev/disk1 100 50 50 50% /",
       [](const support::FakeHome&) { return yes_no(disk_status::read_disk_status_at("/").ok()); }},
      {"osascript", "123456789", [](const support::FakeHome&) { return std::to_string(disk_status::purgeable_bytes(0)); }},
      {"tmutil", "com.apple.TimeMachine.2024-01-01-000000.local",
       [](const support::FakeHome&) {
         auto s = snapshots::list_snapshots();
         return yes_no(s.supported) + std::to_string(s.items.size());
       }},
      {"mdfind", "/Applications/Flood.app",
       [](const support::FakeHome& h) {
         auto control = std::make_shared<scan::ScanControl>();
         scan::ScanState state{control, "scan-progress"};
         return std::to_string(app_leftovers::scan(h.home(), state, false).items.size());
       }},
      {"rustup", "stable-x86_64-apple-darwin (default)",
       [](const support::FakeHome& h) {
         auto control = std::make_shared<scan::ScanControl>();
         scan::ScanState state{control, "scan-progress"};
         return std::to_string(toolchains::scan(h.home(), state).items.size());
       }},
      {"xcode-select", "/Applications/Xcode.app/Contents/Developer",
       [](const support::FakeHome&) { return yes_no(installer_checks::xcode_is_installed_in({})); }},
      {"xcrun", "{}", [](const support::FakeHome&) { return std::to_string(simulators::unavailable_devices().size()); }},
      {"lsappinfo", "bundleID=\"com.apple.mail\"",
       [](const support::FakeHome&) { return std::to_string(running_apps::running_bundle_ids().size()); }},
      {"pgrep", "1", [](const support::FakeHome&) { return std::to_string(running_apps::check_running_apps({"Ollama Models"}).size()); }},
      {"git", "refs/original/refs/heads/main",
       [](const support::FakeHome& h) { return yes_no(git_refs::git(h.home(), {"for-each-ref"}, 600s).has_value()); }},
      {"docker", "[]",
       [](const support::FakeHome&) { return yes_no(docker_data::docker({"ps"}, 600).has_value()); }},
      {"sh", "/usr/bin/flood",
       [](const support::FakeHome& h) { return yes_no(orphaned_caches::tool_installed("flood", h.home())); }},
  };
  return all;
}

class ToolLimits : public testing::TestWithParam<Caller> {
 protected:
  ToolLimits() {
    tools.isolate();
    h.dir(".rustup/toolchains/stable-x86_64-apple-darwin/lib");
    h.file_of_size(".rustup/toolchains/nightly-x86_64-apple-darwin/lib/x", 8192);
    docker_data::set_locations_for_test({tools.bin_dir() + "/docker"});
  }
  ~ToolLimits() override { docker_data::set_locations_for_test(docker_data::default_locations()); }

  support::FakeHome h;
  support::FakeTools tools;
};

TEST_P(ToolLimits, AHangingFloodingOrLingeringToolGetsTheMissingToolsAnswer) {
  const Caller& c = GetParam();
  tools.remove(c.tool);
  const std::string missing = c.answer(h);

  const std::string line = c.line;
  const struct {
    const char* name;
    std::string body;
  } behaviours[] = {
      {"hangs", "echo '" + line + "'\nexec /bin/sleep 1000"},
      {"hangs with its output closed", "exec >&- 2>&-\nexec /bin/sleep 1000"},
      {"floods", "exec /usr/bin/yes '" + line + "'"},
      {"floods its errors", "exec /usr/bin/yes '" + line + "' >&2"},
      {"leaves a process holding the pipe", "/bin/sleep 1000 &\necho '" + line + "'\nexit 3"},
  };
  for (const auto& b : behaviours) {
    tools.add_script(c.tool, b.body);
    MovingClock clock;
    EXPECT_EQ(c.answer(h), missing) << c.tool << " " << b.name;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolLimits, testing::ValuesIn(callers()),
                         [](const testing::TestParamInfo<Caller>& i) {
                           std::string n;
                           for (const char* p = i.param.tool; *p; ++p) n += (*p == '-' ? '_' : *p);
                           return n;
                         });

// rustup answers its default but not its overrides: the toolchains those
// name are in use, so nothing is offered without their whole list.
TEST(ToolLimitsRustup, OverridesThatNeverFinishOfferNothing) {
  support::FakeHome h;
  support::FakeTools tools;
  tools.isolate();
  h.file_of_size(".rustup/toolchains/stable-x86_64-apple-darwin/lib/x", 8192);
  h.file_of_size(".rustup/toolchains/1.70.0-x86_64-apple-darwin/lib/x", 8192);
  for (const char* overrides : {"echo '/Users/me/old\t1.70.0-x86_64-apple-darwin'; exec /bin/sleep 1000",
                                "exec /usr/bin/yes '/Users/me/x\tnightly'"}) {
    tools.add_script("rustup", std::string("case \"$1\" in\n"
                                           "  default) echo 'stable-x86_64-apple-darwin (default)'; exit 0;;\n"
                                           "  override) ") +
                                   overrides + ";;\nesac\nexit 9");
    MovingClock clock;
    auto control = std::make_shared<scan::ScanControl>();
    scan::ScanState state{control, "scan-progress"};
    EXPECT_TRUE(toolchains::scan(h.home(), state).items.empty()) << overrides;
  }
}

// Commands made on the shell's main thread ask some tools once per item: a
// tool that did not answer is not asked again within the same command, so
// the thread waits for one limit, not one per item.
TEST(ToolLimitsMainThread, AToolThatDoesNotAnswerIsAskedOncePerCommand) {
  support::FakeHome h;
  support::FakeTools tools;
  tools.isolate();
  tools.add_script("pgrep", "exec /bin/sleep 1000");
  {
    MovingClock clock(every_started_tool_has_logged);
    EXPECT_TRUE(
        running_apps::check_running_apps({"Ollama Models", "Claude Code Debug Logs", "Codex Cache"}).empty());
  }
  EXPECT_EQ(tools.calls("pgrep").size(), 1u);

  clean_support::OwnMounts mounts;
  for (const char* dir : {"/Volumes", "/Volumes/A", "/Volumes/B", "/Volumes/C"})
    if (!mounts.tmpfs(dir)) GTEST_SKIP() << "this system does not allow a test to mount";
  tools.add("mount",
            "/dev/d1 on /Volumes/A (apfs, local)\n/dev/d2 on /Volumes/B (apfs, local)\n"
            "/dev/d3 on /Volumes/C (apfs, local)\n");
  tools.add_script("diskutil", "exec /bin/sleep 1000");
  tools.add_script("df", "exec /usr/bin/yes 'Filesystem 1024-blocks Used Available'");
  app::App app;
  std::vector<volumes::VolumeInfo> list;
  {
    MovingClock clock(every_started_tool_has_logged);
    list = volumes::list_volumes(app);
  }
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].name, "A");  // the fallbacks
  EXPECT_EQ(list[3].total, 0u);
  EXPECT_EQ(tools.calls("diskutil").size(), 1u);
  EXPECT_EQ(tools.calls("df").size(), 1u);
}

}  // namespace
