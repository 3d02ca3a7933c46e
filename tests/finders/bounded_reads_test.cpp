// Transcripts and model manifests are read in bounded pieces: a sparse file
// of gigabytes whose first line never ends costs a few mebibytes, and a
// named pipe in a file's place is refused at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "finders/agent_sessions.h"
#include "finders/duplicates.h"
#include "finders/model_stores.h"
#include "support/fixture.h"

namespace {

long peak_rss_kib() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A file of `bytes` that holds `start` and then only holes (reads as NULs).
std::string sparse_file(const std::string& path, const std::string& start, off_t bytes) {
  support::write_file(path, start);
  EXPECT_EQ(truncate(path.c_str(), bytes), 0);
  return path;
}

TEST(BoundedReads, TranscriptsAreReadOnlyAtTheirStart) {
  support::TempDir tmp;
  const off_t giant = off_t{3} << 29;  // 1.5 GiB
  EXPECT_EQ(agent_sessions::project_from_transcript(sparse_file(tmp / "endless.jsonl", "{\"cwd\":", giant)),
            std::nullopt);
  // A line longer than any real one is passed over like a bad line.
  std::string lines = "{\"cwd\":\"/Users/me/" + std::string(2 << 20, 'x') + "\"}\n";
  lines += "{\"cwd\":\"/Users/me/app\"}\n";
  support::write_file(tmp / "long.jsonl", lines);
  EXPECT_EQ(agent_sessions::project_from_transcript(tmp / "long.jsonl"), "app");
  // The project on an ordinary first line after a giant's start.
  EXPECT_EQ(agent_sessions::project_from_transcript(sparse_file(tmp / "big.jsonl", "{\"cwd\":\"/w/site\"}\n", giant)),
            "site");
  const std::string fifo = tmp / "pipe.jsonl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(agent_sessions::project_from_transcript(fifo), std::nullopt);
  EXPECT_LT(peak_rss_kib(), 512 * 1024);
}

TEST(BoundedReads, ManifestsPastTheLimitGiveNoDigests) {
  support::TempDir tmp;
  const std::string small = tmp / "small";
  support::write_file(small, R"({"config":{"digest":"sha256:aa"},"layers":[{"digest":"sha256:bb"}]})");
  EXPECT_EQ(model_stores::manifest_digests(small), (std::vector<std::string>{"sha256:aa", "sha256:bb"}));
  EXPECT_TRUE(model_stores::manifest_digests(
                  sparse_file(tmp / "giant", R"({"config":{"digest":"sha256:aa"}} )", off_t{3} << 29))
                  .empty());
  const std::string fifo = tmp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(model_stores::manifest_digests(fifo).empty());
  EXPECT_LT(peak_rss_kib(), 512 * 1024);
}

// A file the walk listed may be swapped before it is hashed: a named pipe
// would hold the duplicate search for ever, a link to a device would feed it
// without end.
TEST(BoundedReads, HashingReadsOnlyTheRegularFileItself) {
  support::TempDir tmp;
  const std::atomic<bool> no_cancel{false};
  support::write_file(tmp / "plain", "abc");
  EXPECT_TRUE(duplicates::hash_file(tmp / "plain", false, no_cancel).has_value());
  const std::string fifo = tmp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(duplicates::hash_file(fifo, false, no_cancel), std::nullopt);
  ASSERT_EQ(symlink("/dev/zero", (tmp / "zero").c_str()), 0);
  EXPECT_EQ(duplicates::hash_file(tmp / "zero", false, no_cancel), std::nullopt);
  ASSERT_EQ(symlink((tmp / "plain").c_str(), (tmp / "link").c_str()), 0);
  EXPECT_EQ(duplicates::hash_file(tmp / "link", false, no_cancel), std::nullopt);
}

}  // namespace
