#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "base/clock.h"
#include "base/descriptors.h"
#include "platform/linux/linux.h"
#include "support/clean_support.h"
#include "support/fixture.h"

namespace {

// The Linux Trash move for a path, its folder opened as the clean opens it;
// in `session` when given, as a clean's moves share one.
base::Status trash(const std::string& path, platform::TrashSession* session = nullptr) {
  auto t = base::open_target(path);
  if (!t.ok()) return base::err(t.error().text);
  auto own = base::own_status(*t);
  if (!own.ok()) return base::err(own.error().text);
  auto moved = platform::linux_os::move_to_trash(
      platform::TrashItem{t->parent.get(), t->name, *own, t->resolved, {}, session});
  if (!moved.ok()) return base::err(moved.error().text);
  return base::Status::success();
}

// Each move alone, and all of them in one session, as a clean makes them.
std::vector<std::shared_ptr<platform::TrashSession>> each_way() {
  return {nullptr, platform::linux_os::start_trash_session()};
}

struct TrashWorld {
  support::FakeHome home;
  support::ScopedEnv xdg{"XDG_DATA_HOME", home.root() + "/xdg"};
  support::ScopedEnv tz{"TZ", "UTC"};
  std::string files() const { return home.root() + "/xdg/Trash/files"; }
  std::string info() const { return home.root() + "/xdg/Trash/info"; }
};

TEST(LinuxTrash, MovesWithARecordAndKeepsEveryName) {
  for (const auto& session : each_way()) {
    SCOPED_TRACE(session ? "one session" : "each alone");
    TrashWorld w;
    auto clock = base::install_fake_clock();  // 2023-11-14T22:13:20Z
    std::string a = w.home.file("Docs/my file.txt", "one");
    std::string b = w.home.file("Other/my file.txt", "two");
    std::string c = w.home.file("Third/my file.txt", "three");
    std::string odd = w.home.file("Docs/caf\xC3\xA9#%", "x");
    for (const auto& p : {a, b, c, odd}) ASSERT_TRUE(trash(p, session.get()).ok()) << p;
    base::reset_clock();

    EXPECT_EQ(support::read_text(w.files() + "/my file.txt"), "one");
    EXPECT_EQ(support::read_text(w.files() + "/my file.2.txt"), "two");
    EXPECT_EQ(support::read_text(w.files() + "/my file.3.txt"), "three");
    EXPECT_EQ(support::read_text(w.info() + "/my file.2.txt.trashinfo"),
              "[Trash Info]\nPath=" + w.home.home() + "/Other/my%20file.txt\nDeletionDate=2023-11-14T22:13:20\n");
    EXPECT_EQ(support::read_text(w.info() + "/caf\xC3\xA9#%.trashinfo"),
              "[Trash Info]\nPath=" + w.home.home() + "/Docs/caf%C3%A9%23%25\nDeletionDate=2023-11-14T22:13:20\n");
    struct stat st;
    ASSERT_EQ(::stat((w.home.root() + "/xdg/Trash").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(support::exists(a));
  }
}

TEST(LinuxTrash, RefusesWhatCannotBeRenamedThere) {
  for (const auto& session : each_way()) {
    SCOPED_TRACE(session ? "one session" : "each alone");
    TrashWorld w;
    // /dev/shm is another file system than the fixture's: no copy and delete.
    std::string shm = "/dev/shm/tolva-trash-test-" + std::to_string(::getpid());
    support::write_file(shm, "elsewhere");
    auto s = trash(shm, session.get());
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "it is on another drive than your Trash folder");
    EXPECT_EQ(support::read_text(shm), "elsewhere");
    ::unlink(shm.c_str());

    auto missing = trash(w.home.path("nothing"), session.get());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    struct stat st;
    EXPECT_NE(::lstat((w.info() + "/nothing.trashinfo").c_str(), &st), 0);  // no stray record
    // A refusal leaves the session to the moves after it.
    EXPECT_TRUE(trash(w.home.file("Docs/after.txt", "x"), session.get()).ok());
    EXPECT_EQ(support::read_text(w.files() + "/after.txt"), "x");
  }
}

// A failed move keeps the system's error number and its kind, for the text
// the user reads to be chosen from them.
TEST(LinuxTrash, AFailedMoveKeepsTheErrorNumberAndItsKind) {
  TrashWorld w;
  auto move_after = [&](const std::string& path, const std::function<void()>& meanwhile) {
    auto t = base::open_target(path);
    auto own = base::own_status(*t);
    meanwhile();
    return platform::linux_os::move_to_trash(platform::TrashItem{t->parent.get(), t->name, *own, t->resolved, {}});
  };
  const std::string gone = w.home.file("Docs/gone.txt", "x");
  auto missing = move_after(gone, [&] { ::unlink(gone.c_str()); });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_EQ(missing.error().kind, base::FailureKind::Gone);

  const std::string stuck = w.home.file("Docs/stuck.txt", "x");
  clean_support::Marks marks;
  if (!marks.set(stuck, "i")) GTEST_SKIP() << "this file system takes no marks";
  auto refused = move_after(stuck, [] {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, EPERM);
  EXPECT_EQ(refused.error().kind, base::FailureKind::Denied);
  EXPECT_EQ(refused.error().text, "Operation not permitted (os error 1)");
  EXPECT_TRUE(support::exists(stuck));
}

TEST(LinuxTrash, LocationAndRecordRemoval) {
  TrashWorld w;
  std::string f = w.home.file("f", "x");
  ASSERT_TRUE(trash(f).ok());
  ASSERT_TRUE(support::exists(w.info() + "/f.trashinfo"));
  // The Trash as it is when listed: its folder is held open from then on.
  auto locs = platform::linux_os::trash_locations(w.home.home());
  ASSERT_EQ(locs.size(), 1u);
  EXPECT_EQ(locs[0].name, "User Trash");
  EXPECT_EQ(locs[0].path, w.files());
  {
    support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(platform::linux_os::trash_locations("/home/u")[0].path, "/home/u/.local/share/Trash/files");
  }
  platform::linux_os::trash_entry_removed(locs[0], "f");
  EXPECT_FALSE(support::exists(w.info() + "/f.trashinfo"));
}

}  // namespace
