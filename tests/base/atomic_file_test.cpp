#include "base/atomic_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fixture.h"

namespace {

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

TEST(AtomicFile, ReplacesWholeWithItsModeAndLeavesNoTemporary) {
  support::TempDir tmp;
  std::string p = tmp / "monitor_config.json";
  ASSERT_TRUE(base::write_file_atomic(p, "{\"a\":1}").ok());
  ASSERT_TRUE(base::write_file_atomic(p, "{}").ok());
  auto back = base::read_file(p);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, "{}");
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"monitor_config.json"});

  // A symbolic link in the target's place is replaced, not written through.
  std::string elsewhere = tmp / "elsewhere";
  support::write_file(elsewhere, "untouched");
  std::string link = tmp / "link.json";
  ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
  ASSERT_TRUE(base::write_file_atomic(link, "new").ok());
  EXPECT_EQ(support::read_text(elsewhere), "untouched");
  EXPECT_EQ(support::read_text(link), "new");
}

TEST(AtomicFile, FailuresAreErrorTextsAndLeaveNothing) {
  support::TempDir tmp;
  auto w = base::write_file_atomic(tmp / "missing/x.json", "x");
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.error(), "No such file or directory (os error 2)");
  auto r = base::read_file(tmp / "absent");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST(AtomicFile, MakeDirsCreatesMissingParents) {
  support::TempDir tmp;
  std::string deep = tmp / "Library/Application Support/com.tolva.app";
  ASSERT_TRUE(base::make_dirs(deep).ok());
  ASSERT_TRUE(base::make_dirs(deep + "/").ok());  // already there
  struct stat st {};
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  support::write_file(tmp / "file", "x");
  EXPECT_FALSE(base::make_dirs(tmp / "file").ok());
  EXPECT_FALSE(base::make_dirs(tmp / "file/sub").ok());
  EXPECT_FALSE(base::make_dirs("").ok());
}

TEST(RegularFile, OnlyARegularFileWithinTheLimitIsRead) {
  support::TempDir tmp;
  support::write_file(tmp / "small", "four");
  auto small = base::read_regular_file(tmp / "small", 4);
  ASSERT_TRUE(small.ok()) << small.error();
  EXPECT_EQ(*small, "four");
  EXPECT_TRUE(base::read_regular_file(tmp / "small", 1).error() == "file too large");

  ASSERT_EQ(symlink("/dev/zero", (tmp / "zero").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "small").c_str(), (tmp / "link").c_str()), 0);
  auto linked = base::read_regular_file(tmp / "link", 64);  // links are followed
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(*linked, "four");
  struct Case {
    const char* what;
    std::string path;
  } refused[] = {
      {"device behind a link", tmp / "zero"},
      {"folder", tmp.path()},
      {"missing", tmp / "missing"},
  };
  for (const auto& c : refused) EXPECT_FALSE(base::read_regular_file(c.path, 1 << 20).ok()) << c.what;

  bool refused_pipe = false;
  EXPECT_TRUE(support::returns_despite_pipe(tmp / "pipe", [&] {
    refused_pipe = !base::read_regular_file(tmp / "pipe", 1 << 20).ok();
  }));
  EXPECT_TRUE(refused_pipe);
}

}  // namespace
