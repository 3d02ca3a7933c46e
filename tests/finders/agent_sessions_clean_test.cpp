// A clean that moves a Claude Code transcript to the Trash takes its
// companion folders along, and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/clean.h"
#include "support/clean_support.h"
#include "support/fixture.h"

namespace {

using clean_support::CleanWorld;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Names of the direct children of a folder. The snapshot lists nested entries by relative path, so
// "abc/r.txt" is skipped for its slash while "abc" is kept.
std::vector<std::string> top_level(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& [rel, what] : clean_support::snapshot(dir))
    if (rel.find('/') == std::string::npos) out.push_back(rel);
  return out;
}

// The session "def" and the folder "memory" are there to prove that the tidy takes companions by
// the name of the trashed transcript and leaves their neighbours alone.
TEST(AgentSessionsClean, TrashedTranscriptTakesItsCompanions) {
  CleanWorld w;
  auto& h = w.home;
  std::string transcript = h.file_of_size(".claude/projects/-p/abc.jsonl", 4096);
  h.file_of_size(".claude/projects/-p/abc/tool-results/r.txt", 8192);
  h.file_of_size(".claude/file-history/abc/v1", 8192);
  h.file_of_size(".claude/projects/-p/def.jsonl", 4096);
  h.file_of_size(".claude/projects/-p/def/r.txt", 4096);
  h.file_of_size(".claude/projects/-p/memory/notes.md", 4096);
  h.file_of_size(".claude/file-history/def/v1", 4096);

  auto r = app::clean_files(w.app, {transcript}, std::vector<std::string>{transcript}, false, {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->errors.empty());
  EXPECT_EQ(r->trashed_bytes, 4096u);  // the companions are not counted
  // Both companions are folders called "abc", one from the project and one from file-history, so
  // the second to arrive in the Trash is renamed "abc.2".
  EXPECT_THAT(top_level(w.trash_files()), UnorderedElementsAre("abc.jsonl", "abc", "abc.2"));
  EXPECT_FALSE(support::exists(h.path(".claude/projects/-p/abc")));
  EXPECT_FALSE(support::exists(h.path(".claude/file-history/abc")));
  EXPECT_THAT(top_level(h.path(".claude/projects/-p")), UnorderedElementsAre("def.jsonl", "def", "memory"));
  EXPECT_THAT(top_level(h.path(".claude/file-history")), ElementsAre("def"));
}

TEST(AgentSessionsClean, OddNamesAndDeletionsTakeNothingMore) {
  CleanWorld w;
  auto& h = w.home;
  // Stems "." and "..": the companions would be the project folder and the
  // projects folder themselves.
  std::string dot = h.file_of_size(".claude/projects/-p/..jsonl", 4096);
  // The name is two dots followed by ".jsonl", so cutting the extension leaves "..".
  std::string dotdot = h.file_of_size(".claude/projects/-p/...jsonl", 4096);
  std::string memory = h.file_of_size(".claude/projects/-p/memory.jsonl", 4096);
  h.file_of_size(".claude/projects/-p/memory/notes.md", 4096);
  std::string deleted = h.file_of_size(".claude/projects/-p/gone.jsonl", 4096);
  h.file_of_size(".claude/projects/-p/gone/r.txt", 4096);
  // "./keep" is the same file as "keep" directly in file-history. If the stem "." were accepted,
  // its companion would be file-history itself and this file would go with it.
  h.file_of_size(".claude/file-history/./keep", 4096);

  // The first list holds the files to clean and the second those among them that go to the Trash.
  // gone.jsonl is missing from the second, so it is deleted outright and never shows up among the
  // trashed names.
  auto r = app::clean_files(w.app, {dot, dotdot, memory, deleted},
                             std::vector<std::string>{dot, dotdot, memory}, false, {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->errors.empty());
  EXPECT_THAT(top_level(w.trash_files()), UnorderedElementsAre("..jsonl", "...jsonl", "memory.jsonl"));
  // Deleted at once (not trashed): no tidy, its companion stays.
  EXPECT_THAT(top_level(h.path(".claude/projects/-p")), UnorderedElementsAre("memory", "gone"));
  EXPECT_TRUE(support::exists(h.path(".claude/file-history/keep")));
}

}  // namespace
