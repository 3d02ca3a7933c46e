#include "finders/duplicates.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/fixture.h"

namespace {

constexpr uint64_t kMiB = 1'048'576;
const std::atomic<bool> kNoCancel{false};

// `bytes` of one repeated character, the last byte optionally changed.
std::string content(uint64_t bytes, char fill, char last = 0) {
  std::string s(bytes, fill);
  if (last) s.back() = last;
  return s;
}

// A file of zeros whose first `hole` bytes occupy no blocks.
std::string zeros_with_hole(support::FakeHome& h, const std::string& rel, uint64_t bytes, uint64_t hole) {
  std::string p = h.file_of_size(rel, bytes);
  int fd = ::open(p.c_str(), O_WRONLY);
  if (hole) {
    EXPECT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, hole), 0);
  }
  ::fsync(fd);
  ::close(fd);
  return p;
}

struct DupFixture : testing::Test {
  support::FakeHome h;
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};

  void put(const std::string& rel, const std::string& bytes) { support::write_file(h.path(rel), bytes); }
  scan::CategoryData scan() {
    return duplicates::scan_duplicates(h.home(), {h.path("Downloads"), h.path("Desktop"), h.path("Documents")}, state);
  }
};

TEST_F(DupFixture, OneSetPerIdenticalContentFirstCopyByStoreOrder) {
  const std::string a = content(10 * kMiB, 'a');
  put("Downloads/movie.mp4", a);
  put("Desktop/sub/movie copy.mp4", a);
  put("Documents/movie.mp4", a);
  const std::string b = content(12 * kMiB, 'b');
  put("Downloads/big.bin", b);
  put("Documents/big.bin", b);
  // Same length, same first MiB, different last byte: never a set.
  put("Downloads/near1.bin", content(11 * kMiB, 'c', 'x'));
  put("Documents/near2.bin", content(11 * kMiB, 'c', 'y'));
  // Same length, first MiB differs.
  put("Downloads/p1.bin", content(13 * kMiB, 'd'));
  put("Desktop/p2.bin", content(13 * kMiB, 'e'));
  // Just below the minimum length.
  put("Downloads/tiny.bin", content(10 * kMiB - 1, 'f'));
  put("Desktop/tiny.bin", content(10 * kMiB - 1, 'f'));

  auto d = scan();
  ASSERT_EQ(d.items.size(), 2u);
  const auto& first = d.items[0];  // 20 MiB reclaimable before 12 MiB
  EXPECT_EQ(first.category_name, "movie copy.mp4 — 3 copies");
  EXPECT_EQ(first.path, h.path("Desktop/sub/movie copy.mp4"));
  EXPECT_EQ(first.size, 20 * kMiB);
  ASSERT_EQ(first.sub_items.size(), 3u);
  EXPECT_EQ(first.sub_items[0].name, "sub/movie copy.mp4");
  EXPECT_EQ(first.sub_items[0].confidence, "Desktop");
  EXPECT_EQ(first.sub_items[1].confidence, "Documents");
  EXPECT_EQ(first.sub_items[2].confidence, "Downloads");
  EXPECT_EQ(first.sub_items[2].path, h.path("Downloads/movie.mp4"));
  EXPECT_EQ(first.sub_items[2].size, 10 * kMiB);
  EXPECT_EQ(first.sub_items[2].type, "file");
  EXPECT_EQ(first.reclaim, scan::Reclaim::Judgment);
  EXPECT_EQ(first.explanation, platform::texts().duplicates_explanation);
  EXPECT_EQ(d.items[1].category_name, "big.bin — 2 copies");
  EXPECT_EQ(d.items[1].path, h.path("Documents/big.bin"));
  EXPECT_EQ(d.size, 32 * kMiB);
}

TEST_F(DupFixture, CopiesWithTheSameEndsAreComparedByteForByteInBetween) {
  auto changed = [](std::string s, uint64_t at) {
    s[at] ^= 1;
    return s;
  };
  // Same first MiB and last bytes, one byte apart in the middle: never a set.
  const std::string m = content(11 * kMiB, 'm');
  put("Downloads/mid1.bin", m);
  put("Documents/mid2.bin", changed(m, 5 * kMiB));
  // Three copies, the first of them different: the other two are a set.
  const std::string t = content(12 * kMiB, 't');
  put("Desktop/t0.bin", changed(t, 6 * kMiB));
  put("Documents/t1.bin", t);
  put("Downloads/t2.bin", t);
  // Longer than one comparison job: differences in the second one count.
  const std::string w = content(34 * kMiB, 'w');
  put("Desktop/w1.bin", w);
  put("Documents/w2.bin", changed(w, 33 * kMiB + 512 * 1024));
  put("Downloads/w3.bin", w);
  put("Downloads/w4.bin", changed(w, 2 * kMiB));

  auto d = scan();
  ASSERT_EQ(d.items.size(), 2u);
  ASSERT_EQ(d.items[0].sub_items.size(), 2u);
  EXPECT_EQ(d.items[0].sub_items[0].path, h.path("Desktop/w1.bin"));
  EXPECT_EQ(d.items[0].sub_items[1].path, h.path("Downloads/w3.bin"));
  ASSERT_EQ(d.items[1].sub_items.size(), 2u);
  EXPECT_EQ(d.items[1].sub_items[0].path, h.path("Documents/t1.bin"));
  EXPECT_EQ(d.items[1].sub_items[1].path, h.path("Downloads/t2.bin"));
}

// More copies of one length with the same ends than are read in step: they
// are told apart by whole-file digests, with the same answer.
TEST_F(DupFixture, ManyCopiesWithTheSameEndsAreStillToldApart) {
  for (int i = 0; i < 40; ++i) h.sparse_file("Documents/many/copy" + std::to_string(i) + ".bin", 11 * kMiB, 65536);
  const std::string odd = h.sparse_file("Documents/many/odd.bin", 11 * kMiB, 65536);
  int fd = ::open(odd.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "x", 1, 5 * kMiB), 1);
  ::close(fd);

  auto d = scan();
  ASSERT_EQ(d.items.size(), 1u);
  ASSERT_EQ(d.items[0].sub_items.size(), 40u);
  for (const auto& copy : d.items[0].sub_items) EXPECT_NE(copy.path, odd);
}

TEST_F(DupFixture, ReclaimableFromAllocatedSizes) {
  zeros_with_hole(h, "Downloads/z1", 30 * kMiB, 0);
  zeros_with_hole(h, "Desktop/z2", 30 * kMiB, 0);
  zeros_with_hole(h, "Documents/z3", 30 * kMiB, 2 * kMiB);
  // All but one copy occupy nothing: nothing to reclaim, no set.
  zeros_with_hole(h, "Downloads/h1", 16 * kMiB, 0);
  zeros_with_hole(h, "Desktop/h2", 16 * kMiB, 16 * kMiB);
  auto d = scan();
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].size, 58 * kMiB);
}

TEST_F(DupFixture, HardLinksLinksSkippedFoldersAndLinkedRootsAreNoCopies) {
  const std::string a = content(10 * kMiB, 'a');
  put("Downloads/orig.bin", a);
  h.dir("Documents");
  ASSERT_EQ(::link(h.path("Downloads/orig.bin").c_str(), h.path("Documents/hard.bin").c_str()), 0);
  put(h.root() + "/elsewhere/x.bin", content(10 * kMiB, 'q'));
  h.symlink("Downloads/x-link.bin", h.root() + "/elsewhere/x.bin");
  h.symlink("Documents/x-link.bin", h.root() + "/elsewhere/x.bin");
  const std::string s = content(10 * kMiB, 's');
  for (const char* p : {"Downloads/Photos Library.photoslibrary/a.bin", "Downloads/Music.app/a.bin",
                        "Downloads/Project.LOGICX/a.bin", "Documents/node_modules/a.bin", "Documents/.cache/a.bin"})
    put(p, s);
  // The Desktop is the Downloads' sub-folder under another name: one file, not two copies.
  put("Downloads/shared/one.bin", content(11 * kMiB, 'o'));
  h.symlink("Desktop", h.path("Downloads/shared"));
  EXPECT_TRUE(scan().items.empty());
}

TEST_F(DupFixture, SameFileThroughTwoRootsIsOneCopy) {
  // Desktop links into Downloads: the root itself is searched, so the inode tells the copies apart.
  put("Downloads/inner/film.mkv", content(10 * kMiB, 'f'));
  h.symlink("Desktop", h.path("Downloads/inner"));
  duplicates::Roots roots = duplicates::Roots::for_home(
      h.home(), {{"Desktop", h.path("Desktop")}, {"Downloads", h.path("Downloads")}});
  EXPECT_TRUE(duplicates::find_duplicates(roots, kNoCancel, nullptr).empty());
}

TEST_F(DupFixture, RootInsideAnEarlierRootIsNotSearchedAgain) {
  const std::string a = content(10 * kMiB, 'a');
  put("Downloads/inner/a.bin", a);
  put("Documents/a.bin", a);
  h.symlink("Desktop", h.path("Downloads/inner"));
  auto d = scan();
  ASSERT_EQ(d.items.size(), 1u);
  ASSERT_EQ(d.items[0].sub_items.size(), 2u);
  EXPECT_EQ(d.items[0].sub_items[0].confidence, "Documents");
  EXPECT_EQ(d.items[0].sub_items[1].confidence, "Downloads");
  EXPECT_EQ(d.items[0].sub_items[1].name, "inner/a.bin");
}

TEST_F(DupFixture, HashingLeavesAccessTimesAlone) {
  const std::string a = content(10 * kMiB, 'a');
  put("Downloads/a.bin", a);
  put("Documents/a.bin", a);
  h.set_times("Downloads/a.bin", 1'000'000, 2'000'000);
  h.set_times("Documents/a.bin", 1'000'000, 2'000'000);
  ASSERT_EQ(scan().items.size(), 1u);
  struct stat st;
  ASSERT_EQ(::stat(h.path("Downloads/a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1'000'000);
  ASSERT_EQ(::stat(h.path("Documents/a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1'000'000);
}

TEST_F(DupFixture, CancelDuringHashingLeavesTheCategoryEmpty) {
  const std::string a = content(10 * kMiB, 'a');
  put("Downloads/a.bin", a);
  put("Documents/a.bin", a);
  std::atomic<bool> cancel{false};
  auto roots = duplicates::Roots::for_home(h.home(), {{"Downloads", h.path("Downloads")}, {"Documents", h.path("Documents")}});
  EXPECT_EQ(duplicates::find_duplicates(roots, cancel, nullptr).size(), 1u);
  EXPECT_TRUE(duplicates::find_duplicates(roots, cancel, [&](const std::string&) { cancel = true; }).empty());
}

// The walk one folder at a time: the last folder pushed is listed next.
std::vector<std::string> walk_in_order(const std::string& root, uint32_t max_depth) {
  std::vector<std::string> out;
  std::vector<std::pair<std::string, uint32_t>> stack{{root, 0}};
  while (!stack.empty()) {
    auto [dir, depth] = stack.back();
    stack.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      std::string n = e->d_name, p = dir + "/" + n;
      struct stat st;
      if (n[0] == '.' || ::lstat(p.c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) out.push_back(p);
      if (S_ISDIR(st.st_mode) && depth < max_depth) stack.push_back({p, depth + 1});
    }
    ::closedir(d);
  }
  return out;
}

TEST_F(DupFixture, TreesListedAtOnceKeepTheOrderOfOneWalkAfterAnother) {
  // Wide and deep enough that several threads list folders at the same time.
  for (const char* root : {"Downloads", "Documents"})
    for (int a = 0; a < 6; ++a)
      for (int b = 0; b < 5; ++b)
        for (int c = 0; c < 4; ++c)
          put(std::string(root) + "/a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" + std::to_string(c) +
                  "/f" + std::to_string(c) + ".bin",
              "x");
  put("Downloads/top.bin", "x");
  std::vector<std::string> want = walk_in_order(h.path("Downloads"), 2);
  for (const auto& p : walk_in_order(h.path("Documents"), 6)) want.push_back(p);

  std::vector<duplicates::Copy> got;
  duplicates::collect_trees({{h.path("Downloads"), 1, 2, "Downloads"}, {h.path("Documents"), 1, 6, "Documents"}},
                            kNoCancel, got);
  std::vector<std::string> paths;
  for (const auto& c : got) paths.push_back(c.path);
  EXPECT_EQ(paths, want);
  ASSERT_EQ(got.size(), 1u + 120u);  // below depth 2 only top.bin in Downloads
  EXPECT_EQ(got.back().store, "Documents");
  EXPECT_EQ(got.back().label.substr(0, 1), "a");
}

TEST(DuplicateHash, WholeFileOrFirstMiB) {
  support::TempDir t;
  support::write_file(t / "abc", "abc");
  EXPECT_EQ(duplicates::hash_file(t / "abc", false, kNoCancel),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  support::write_file(t / "two", std::string(kMiB, 'a') + std::string(kMiB, 'b'));
  support::write_file(t / "one", std::string(kMiB, 'a'));
  EXPECT_EQ(duplicates::hash_file(t / "two", true, kNoCancel), duplicates::hash_file(t / "one", false, kNoCancel));
  EXPECT_NE(duplicates::hash_file(t / "two", false, kNoCancel), duplicates::hash_file(t / "one", false, kNoCancel));
  EXPECT_EQ(duplicates::hash_file(t / "missing", false, kNoCancel), std::nullopt);
  const std::atomic<bool> cancelled{true};
  EXPECT_EQ(duplicates::hash_file(t / "abc", false, cancelled), std::nullopt);
}

TEST(DuplicateSetName, FirstNonOllamaFileNameElseFirstLabel) {
  auto copy = [](std::string store, std::string label) {
    duplicates::Copy c;
    c.store = std::move(store);
    c.label = std::move(label);
    return c;
  };
  EXPECT_EQ(duplicates::set_name({}), "");
  EXPECT_EQ(duplicates::set_name({copy("Hugging Face", "org/m/model.gguf"), copy("Ollama", "llama3:8b")}),
            "model.gguf");
  EXPECT_EQ(duplicates::set_name({copy("Ollama", "llama3:8b, llama3:latest"), copy("Ollama", "sha256-x")}),
            "llama3:8b, llama3:latest");
  EXPECT_EQ(duplicates::set_name({copy("Desktop", "a/b/c.txt")}), "c.txt");
}

}  // namespace
