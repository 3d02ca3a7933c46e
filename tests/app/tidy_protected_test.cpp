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

}  // namespace
