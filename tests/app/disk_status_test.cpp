#include "app/disk_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "app/monitor.h"
#include "services_env.h"
#include "support/clean_support.h"

namespace {

using services_test::ServicesEnv;

struct DfCase {
  const char* what;
  const char* output;
  const char* error;  // nullptr: parses
  uint64_t total, free, used;
};

TEST(DiskStatusParse, DfOutputTable) {
  const DfCase cases[] = {
      {"macOS df -k",
       "Filesystem 1024-blocks Used Available Capacity iused ifree %iused Mounted on\n"
       "/dev/disk3s1s1 971350180 10 194270036 80% 403755 4293564 9% /\n",
       nullptr, 971350180ull * 1024, 194270036ull * 1024, (971350180ull - 194270036ull) * 1024},
      {"CRLF line ends", "Filesystem 1K-blocks Used Available\r\n/dev/vda 100 1 20\r\n", nullptr, 102400, 20480, 81920},
      {"header only, no line feed", "Filesystem 1K-blocks Used Available", "Failed to parse disk status output", 0, 0,
       0},
      {"empty output", "", "Failed to parse disk status output", 0, 0, 0},
      {"three fields", "h\n/dev/x 100 50\n", "Failed to parse disk status output", 0, 0, 0},
      {"minus sign", "h\n/dev/x -5 1 2\n", "Parse error: invalid digit found in string", 0, 0, 0},
      {"word for a count", "h\n/dev/x 100 1 lots\n", "Parse error: invalid digit found in string", 0, 0, 0},
      {"too large", "h\n/dev/x 18446744073709551616 1 2\n", "Parse error: number too large to fit in target type", 0, 0,
       0},
      {"leading plus", "h\n/dev/x +10 1 +5\n", nullptr, 10240, 5120, 5120},
      {"available above size", "h\n/dev/x 10 0 20\n", nullptr, 10240, 20480, 0},
      // A space in the device name shifts the columns: "Disk" is read as the size.
      {"device name with a space", "h\nMy Disk 100 1 20\n", "Parse error: invalid digit found in string", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = disk_status::parse_df_output(c.output);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->total, c.total);
    EXPECT_EQ(r->free, c.free);
    EXPECT_EQ(r->used, c.used);
  }
}

TEST(DiskStatusParse, PercentageUsed) {
  auto fifth = disk_status::parse_df_output("h\n/dev/x 500 7 100\n");
  ASSERT_TRUE(fifth.ok());
  EXPECT_DOUBLE_EQ(fifth->percentage_used, 80.0);
  auto empty = disk_status::parse_df_output("h\n/dev/x 0 0 0\n");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->used, 0u);
  EXPECT_TRUE(std::isnan(empty->percentage_used));
  disk_status::DiskStatus s{0, 0, 0, empty->percentage_used, 0};
  EXPECT_EQ(base::dump_json(disk_status::to_json(s)),
            R"({"total":0,"free":0,"used":0,"percentageUsed":null,"purgeable":0})");
}

TEST(DiskStatusParse, PurgeableTable) {
  const struct {
    const char* out;
    uint64_t free;
    uint64_t want;
  } cases[] = {
      {"1.5e11\n", 100000000000ull, 50000000000ull},
      {"  250000000000  \n", 200000000000ull, 50000000000ull},
      {"100\n", 200, 0},  // below free: never negative
      {"", 0, 0},
      {"lots", 0, 0},
      {"-5", 0, 0},
      {"0x10", 0, 0},
      {"1e30", 1, 18446744073709551614ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(disk_status::parse_purgeable(c.out, c.free), c.want);
  }
}

class DiskStatusTools : public ServicesEnv {};

TEST_F(DiskStatusTools, GetDiskStatusRunsDfThenOsascript) {
  platform::services().measured_disk = [] { return std::string("/"); };  // macOS: the startup disk
  fake_tool("df", df_output(1000, 200));
  fake_tool("osascript", "1024000\n");
  auto s = disk_status::get_disk_status();
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->total, 1024000u);
  EXPECT_EQ(s->free, 204800u);
  EXPECT_EQ(s->used, 819200u);
  EXPECT_DOUBLE_EQ(s->percentage_used, 80.0);
  EXPECT_EQ(s->purgeable, 1024000u - 204800u);
  EXPECT_EQ(tool_log("df"), "-k /\n");
  EXPECT_EQ(tool_log("osascript"),
            "-l JavaScript -e ObjC.import('Foundation'); $.NSURL.fileURLWithPath('/').resourceValuesForKeysError(["
            "'NSURLVolumeAvailableCapacityForImportantUsageKey'], null).objectForKey("
            "'NSURLVolumeAvailableCapacityForImportantUsageKey').js\n");
}

TEST_F(DiskStatusTools, FailingToolsAndMissingTools) {
  // osascript missing, or failing: purgeable 0, the status still answers.
  fake_tool("df", df_output(1000, 200), 1);  // exit status is not looked at
  auto s = disk_status::get_disk_status();
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->purgeable, 0u);
  fake_tool("osascript", "99999999\n", 1);
  EXPECT_EQ(disk_status::get_disk_status()->purgeable, 0u);

  // df printing nothing usable: the parse error, and osascript is not run.
  const size_t osascript_runs = runs_of("osascript");
  fake_tool("df", "df: /: No such file or directory\n", 1);
  auto bad = disk_status::get_disk_status();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Failed to parse disk status output");
  EXPECT_EQ(runs_of("osascript"), osascript_runs);

  // df missing: the system's error text.
  tools->remove("df");
  auto missing = disk_status::get_disk_status();
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("os error"), std::string::npos) << missing.error();
}

// The volume list stops asking df only when it did not answer: output it
// cannot read, or no df at all, says why with a kind of its own.
TEST_F(DiskStatusTools, DfFailuresCarryTheirKind) {
  using Kind = disk_status::DfError::Kind;
  fake_tool("df", "df: /: No such file or directory\n", 1);
  auto bad = disk_status::read_disk_status_at("/");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, Kind::BadOutput);
  EXPECT_EQ(bad.error().text, disk_status::kDiskParseFailed);

  tools->remove("df");
  auto missing = disk_status::read_disk_status_at("/");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, Kind::NotStarted);
  EXPECT_NE(missing.error().text.find("os error"), std::string::npos) << missing.error().text;
}

TEST_F(DiskStatusTools, FullDiskAccessProbe) {
  EXPECT_FALSE(disk_status::macos_has_full_disk_access());
  std::string dir = home + "/Library/Application Support/com.apple.TCC";
  support::write_file(dir + "/TCC.db", "db");
  EXPECT_TRUE(disk_status::macos_has_full_disk_access());
  unsetenv("HOME");
  EXPECT_FALSE(disk_status::macos_has_full_disk_access());
}

TEST_F(DiskStatusTools, OpenSettingsFailsOnlyWhenOpenCannotStart) {
  auto missing = disk_status::macos_open_full_disk_access_settings();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Could not open System Settings: ", 0), 0u) << missing.error();
  fake_tool("open", "", 1);
  EXPECT_TRUE(disk_status::macos_open_full_disk_access_settings().ok());
  EXPECT_EQ(tool_log("open"), "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles\n");
}

// What a started tool writes to its standard streams while `body` runs.
std::string program_output_during(const std::string& file, const std::function<void()>& body) {
  int capture = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  fflush(stdout);
  fflush(stderr);
  int saved_out = ::dup(1), saved_err = ::dup(2);
  ::dup2(capture, 1);
  ::dup2(capture, 2);
  body();
  fflush(stdout);
  fflush(stderr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  ::close(capture);
  return support::read_text(file);
}

TEST_F(DiskStatusTools, TheSettingsOpenerPrintsNothingOfItsOwn) {
  tools->add("open", "opened on standard output\n", 0, "a warning on standard error\n");
  std::string printed =
      program_output_during(root + "/streams", [] { EXPECT_TRUE(disk_status::macos_open_full_disk_access_settings().ok()); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(runs_of("open"), 1u);
}

// On Linux the meter and the monitor measure the file system that holds the
// home folder, which need not be the root's: here a 1 MiB tmpfs mounted on
// the home in a mount namespace of the test's own, measured by the real df.
TEST_F(DiskStatusTools, LinuxMeasuresTheDiskThatHoldsTheHome) {
  platform::services().measured_disk = platform::default_services().measured_disk;
  app::App app;
  monitor::MonitorConfig c;
  c.monitor_enabled = true;
  c.threshold_bytes = 2 * 1024 * 1024;  // far below the root's free space, above the home's
  c.rearm_bytes = 3 * 1024 * 1024;
  app.monitor = std::make_shared<monitor::MonitorState>(c);
  (*app.monitor->runtime.lock())->notice_armed = true;
  std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
    if (!clean_support::mount_tmpfs(home)) return "no mounts";
    setenv("PATH", "/usr/bin:/bin", 1);
    auto s = disk_status::get_disk_status();
    if (!s) return s.error();
    monitor::tick(app);
    std::lock_guard<std::mutex> lock(rec->mu);
    return "total " + std::to_string(s->total) + ", free at most total " + (s->free <= s->total ? "yes" : "no") +
           ", notices " + std::to_string(rec->notifications.size());
  });
  if (out == "no mounts" || out.empty()) GTEST_SKIP() << "this system does not allow a test to mount";
  EXPECT_EQ(out, "total 1048576, free at most total yes, notices 1");
}

// Linux has no Full Disk Access: nothing to ask the user for, and no tool is
// started to open a setting that does not exist.
TEST_F(DiskStatusTools, LinuxHasNoFullDiskAccessToAskFor) {
  platform::services() = platform::default_services();
  fake_tool("open", "", 0);  // first on the private PATH: recorded if it is run
  EXPECT_TRUE(disk_status::has_full_disk_access());
  unsetenv("HOME");
  EXPECT_TRUE(disk_status::has_full_disk_access());
  auto r = disk_status::open_full_disk_access_settings();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not open System Settings: This system has no Full Disk Access setting.");
  EXPECT_EQ(runs_of("open"), 0u);
  EXPECT_EQ(tools->log_lines(), std::vector<std::string>{});
}

}  // namespace
