// The application's own state files and the permission probe are outside
// input too: a named pipe, a link to a device or a giant file put under
// their names must neither hold start-up nor fill memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/disk_status.h"
#include "app/monitor.h"
#include "app/prescan.h"
#include "app/setup.h"
#include "app/volumes.h"
#include "base/atomic_file.h"
#include "services_env.h"
#include "support/fixture.h"

namespace {

using services_test::ServicesEnv;

class StateFiles : public ServicesEnv {
 protected:
  // The defaults every loader falls back to.
  void expect_defaults(app::App& app, const std::string& what) {
    ASSERT_TRUE(app.volumes && app.monitor && app.prescan) << what;
    EXPECT_TRUE(app.volumes->get().empty()) << what;
    auto config = monitor::get_monitor_config(*app.monitor);
    ASSERT_TRUE(config.ok()) << what;
    EXPECT_FALSE(config->monitor_enabled) << what;
    EXPECT_TRUE(prescan::get_prescan_status(*app.prescan).enabled) << what;
    auto g = app.prescan->cache.lock();
    ASSERT_TRUE(g) << what;
    EXPECT_TRUE((*g)->dirs.empty()) << what;
  }
};

long peak_rss_kib() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(StateFiles, PipesDevicesAndGiantsUnderTheirNamesAreNotRead) {
  ASSERT_TRUE(base::make_dirs(data_dir).ok());
  for (const char* name : {"monitor_config.json", "prescan_config.json", "scan_volumes.json", "prescan_cache.json"}) {
    const std::string file = data_dir + "/" + name;
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << name;
    app::App app;
    app::load_managed_state(app);  // returns at once: no writer ever opens the pipe
    expect_defaults(app, std::string("a pipe as ") + name);
    ASSERT_EQ(unlink(file.c_str()), 0);

    ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0) << name;
    app = app::App{};
    app::load_managed_state(app);
    expect_defaults(app, std::string("/dev/zero as ") + name);
    ASSERT_EQ(unlink(file.c_str()), 0);

    // A sparse file of 2 GiB: far past every limit, and costs no disk.
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);
    close(fd);
    app = app::App{};
    app::load_managed_state(app);
    expect_defaults(app, std::string("a giant as ") + name);
    ASSERT_EQ(unlink(file.c_str()), 0);
  }
  EXPECT_LT(peak_rss_kib(), 512 * 1024);
}

TEST_F(StateFiles, StartUpSweepsTheTemporariesOfInterruptedWrites) {
  // A writer that is gone: a child that has exited and been reaped.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(getppid());
  ASSERT_TRUE(base::make_dirs(data_dir).ok());

  support::write_file(data_dir + "/prescan_cache.json", "{\"dirs\":{}}");
  const std::string leftovers[] = {".prescan_cache.json.tmp-" + dead + "-123456789",
                                   ".monitor_config.json.tmp-" + dead + "-1", ".scan_volumes.json.tmp-" + dead + "-0"};
  for (const auto& n : leftovers) support::write_file(data_dir + "/" + n, "{\"torn");
  // Kept: a running writer's file, names that only look alike, a folder and
  // a link under the pattern.
  const std::string kept[] = {".prescan_cache.json.tmp-" + alive + "-5", "prescan_cache.json.tmp-" + dead + "-1",
                              ".x.tmp-" + dead, ".x.tmp-" + dead + "-", ".x.tmp-" + dead + "-1a", "notes.txt"};
  for (const auto& n : kept) support::write_file(data_dir + "/" + n, "x");
  ASSERT_EQ(mkdir((data_dir + "/.dir.tmp-" + dead + "-1").c_str(), 0700), 0);
  ASSERT_EQ(symlink((data_dir + "/notes.txt").c_str(), (data_dir + "/.link.tmp-" + dead + "-1").c_str()), 0);

  app::App app;
  app::load_managed_state(app);
  struct stat st;
  for (const auto& n : leftovers) EXPECT_NE(lstat((data_dir + "/" + n).c_str(), &st), 0) << n;
  for (const auto& n : kept) EXPECT_EQ(lstat((data_dir + "/" + n).c_str(), &st), 0) << n;
  EXPECT_EQ(lstat((data_dir + "/.dir.tmp-" + dead + "-1").c_str(), &st), 0);
  EXPECT_EQ(lstat((data_dir + "/.link.tmp-" + dead + "-1").c_str(), &st), 0);
  EXPECT_EQ(lstat((data_dir + "/prescan_cache.json").c_str(), &st), 0);
}

// The data folder itself a link to another folder: the sweep is for the
// data folder's own leftovers only, so what lies there stays, however much
// it looks like them. So does a data folder of another owner.
TEST_F(StateFiles, TheSweepStaysOutOfADataFolderThatIsALinkOrNotTheUsers) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string leftover = ".prescan_cache.json.tmp-" + std::to_string(gone) + "-1";
  const std::string outside = fake_home->dir(root + "/outside");
  support::write_file(outside + "/" + leftover, "not the data folder's");
  ASSERT_TRUE(base::make_dirs(root + "/data").ok());
  ASSERT_EQ(symlink(outside.c_str(), data_dir.c_str()), 0);
  app::App app;
  app::load_managed_state(app);
  EXPECT_EQ(support::read_text(outside + "/" + leftover), "not the data folder's");

  ASSERT_EQ(unlink(data_dir.c_str()), 0);
  ASSERT_TRUE(base::make_dirs(data_dir).ok());
  support::write_file(data_dir + "/" + leftover, "another user's");
  ASSERT_EQ(chown(data_dir.c_str(), 65534, 65534), 0);
  EXPECT_EQ(base::sweep_interrupted_writes(data_dir), 0u);
  EXPECT_EQ(support::read_text(data_dir + "/" + leftover), "another user's");
}

TEST_F(StateFiles, TheFullDiskAccessProbeNeverWaitsOnAPipe) {
  const std::string dir = fake_home->dir("Library/Application Support/com.apple.TCC");
  ASSERT_EQ(mkfifo((dir + "/TCC.db").c_str(), 0600), 0);
  (void)disk_status::macos_has_full_disk_access();  // returns: opened without waiting for a writer
  ASSERT_EQ(unlink((dir + "/TCC.db").c_str()), 0);
  support::write_file(dir + "/TCC.db", "SQLite format 3");
  EXPECT_TRUE(disk_status::macos_has_full_disk_access());
}

}  // namespace
