// What a tidy takes along after a removal holds to the same protection as a
// requested folder: a companion folder that holds a protected entry, at any
// depth, or that is one itself, stays where it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/clean.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

TEST(TidyProtection, ACompanionHoldingAProtectedEntryStays) {
  for (const std::string inner : {"claude-code-sessions/s.json", "deep/er/globalStorage/state.vscdb"}) {
    SCOPED_TRACE(inner);
    clean_support::CleanWorld w;
    support::FakeTools tools;
    tools.add("mount");
    const std::string transcript = w.home.file(".claude/projects/p/S.jsonl", "{}\n");
    const std::string kept = w.home.file(".claude/file-history/S/" + inner, "protected");
    auto r = app::clean_files(w.app, {transcript}, std::vector<std::string>{transcript}, true, {});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->errors.empty());
    EXPECT_FALSE(support::exists(transcript));
    EXPECT_EQ(support::read_text(kept), "protected");
  }
}

// A transcript named after a protected entry names companions that are one.
TEST(TidyProtection, ACompanionThatIsAProtectedEntryStays) {
  struct Case {
    std::string transcript;  // relative to home
    std::string companion;   // the protected folder a tidy would reach
  } cases[] = {
      {".claude/projects/p/claude-code-sessions.jsonl", ".claude/file-history/claude-code-sessions"},
      {".claude/projects/p/claude-code-sessions.jsonl", ".claude/projects/p/claude-code-sessions"},
      {".claude/projects/globalStorage/state.vscdb.jsonl", ".claude/projects/globalStorage/state.vscdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.companion);
    clean_support::CleanWorld w;
    support::FakeTools tools;
    tools.add("mount");
    const std::string transcript = w.home.file(c.transcript, "{}\n");
    const std::string kept = w.home.file(c.companion + "/s.json", "protected");
    auto r = app::clean_files(w.app, {transcript}, std::vector<std::string>{transcript}, true, {});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->errors.empty());
    EXPECT_FALSE(support::exists(transcript));
    EXPECT_EQ(support::read_text(kept), "protected");
  }
}

// A companion that lies inside a protected entry only where it really is
// (a link on the way): the tidy asks what a request for it would be asked.
TEST(TidyProtection, ACompanionInsideAProtectedEntryWhereItReallyIsStays) {
  for (const std::string inside : {"archive/claude-code-sessions/history",
                                   "Library/Application Support/Code/User/globalStorage/state.vscdb/history"}) {
    SCOPED_TRACE(inside);
    clean_support::CleanWorld w;
    support::FakeTools tools;
    tools.add("mount");
    const std::string transcript = w.home.file(".claude/projects/p/S.jsonl", "{}\n");
    const std::string kept = w.home.file(inside + "/S/edit.txt", "protected");
    w.home.symlink(".claude/file-history", w.home.path(inside));
    const std::string companion = w.home.path(".claude/file-history/S");
    auto asked = app::clean_files(w.app, {companion}, std::vector<std::string>{companion}, true, {});
    ASSERT_TRUE(asked.ok()) << asked.error();
    ASSERT_EQ(asked->errors.size(), 1u);
    EXPECT_EQ(asked->errors[0].error, app::kProtectedText);

    auto r = app::clean_files(w.app, {transcript}, std::vector<std::string>{transcript}, true, {});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->errors.empty());
    EXPECT_FALSE(support::exists(transcript));
    EXPECT_EQ(support::read_text(kept), "protected");
  }
}

}  // namespace
