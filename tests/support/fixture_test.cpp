// The fixture's builders are what other tests' expectations rest on.
#include "support/fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

TEST(FakeHomeFixture, BuildsEntriesAndCleansUp) {
  support::TempDir outside;
  std::string kept = outside / "kept";
  support::write_file(kept, "keep");
  std::string root;
  const char* before = std::getenv("HOME");
  std::string old_home = before ? before : "";
  {
    support::FakeHome h;
    root = h.root();
    EXPECT_EQ(std::string(std::getenv("HOME")), h.home());

    EXPECT_EQ(support::allocated_size(h.file("small.txt", std::string(100, 'a'))), 100u);
    EXPECT_EQ(support::allocated_size(h.file_of_size("Library/Caches/a/blob", 1 << 20)), 1u << 20);
    std::string sparse = h.sparse_file("sparse.img", 1ull << 30, 4096);
    struct stat st {};
    ASSERT_EQ(lstat(sparse.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1ll << 30);
    EXPECT_LT(support::allocated_size(sparse), 1u << 20);
    EXPECT_GE(support::allocated_size(sparse), 4096u);

    std::string link = h.symlink("link", "/nonexistent");
    EXPECT_TRUE(support::exists(link));
    h.set_times(link, 1000, 2000);  // the link itself
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 2000);
    EXPECT_EQ(st.st_atime, 1000);

    std::string odd = h.file(std::string("Downloads/") + support::kNonUtf8Name, "x");
    EXPECT_EQ(support::read_text(odd), "x");
    h.dir("empty/deep/er");
    // A link out of the tree must not lead the clean-up outside it.
    h.symlink("Library/out", outside.path());
  }
  EXPECT_FALSE(support::exists(root));
  EXPECT_EQ(support::read_text(kept), "keep");
  const char* after = std::getenv("HOME");
  EXPECT_EQ(after ? std::string(after) : "", old_home);
}

}  // namespace
