/*
 * Checks the search for old Claude Code and Codex transcripts in a fake home folder, and the tidy
 * that moves a removed transcript's companion folders to the Trash. Helpers write transcripts with
 * chosen modification times and a fixed "now" is passed in, so ages and dates do not depend on the
 * clock. find_old_sessions() gives the flat list, while scan() sorts sessions into age groups with
 * names and sizes. The tidy tests replace the shared move_to_trash service with FakeTrash, which
 * records the requests and puts the old service back when it goes out of scope.
 */
#include "finders/agent_sessions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "finders/calendar.h"
#include "platform/platform.h"
#include "removal/rules.h"
#include "support/fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint64_t kNow = 1'720'000'000;  // 2024-07-03

// The age is in seconds before kNow; a negative one puts the file in the future.
std::string claude_transcript(support::FakeHome& h, const std::string& project, const std::string& name,
                              int64_t age, const std::string& body = "") {
  std::string rel = ".claude/projects/" + project + "/" + name;
  h.file(rel, body);
  // The time is set after the file is written, because writing would renew it. The cast keeps the
  // subtraction signed; with the unsigned kNow a result below zero would wrap around.
  h.set_mtime(rel, int64_t(kNow) - age);
  return h.path(rel);
}

// Takes an absolute modification time, unlike claude_transcript(), which takes an age.
std::string codex_transcript(support::FakeHome& h, const std::string& rel_in_sessions, int64_t mtime,
                             const std::string& body = "") {
  std::string rel = ".codex/sessions/" + rel_in_sessions;
  h.file(rel, body);
  h.set_mtime(rel, mtime);
  return h.path(rel);
}

// Keeps the order of the sub-items, so callers can check sorting as well as names.
std::vector<std::string> names_of(const scan::CategoryItem& item) {
  std::vector<std::string> out;
  for (const auto& s : item.sub_items) out.push_back(s.name);
  return out;
}

// The limits are 30, 90 and 180 days: 2,592,000, 7,776,000 and 15,552,000 seconds. A session
// exactly on a limit belongs to the older group, and one second less keeps it in the younger one.
// Below 30 days it is not reported, which leaves out "-young" and "-future". The transcripts are
// empty, so the names come from the project folders, without the leading dash.
TEST(AgentSessions, AgeBoundariesPickTheGroup) {
  support::FakeHome h;
  claude_transcript(h, "-young", "s.jsonl", 2'591'999);
  claude_transcript(h, "-month", "s.jsonl", 2'592'000);
  claude_transcript(h, "-almost3", "s.jsonl", 7'775'999);
  claude_transcript(h, "-three", "s.jsonl", 7'776'000);
  claude_transcript(h, "-six", "s.jsonl", 15'552'000);
  claude_transcript(h, "-future", "s.jsonl", -1000);  // a time after now is age 0

  scan::CategoryData data = agent_sessions::scan(h.home(), kNow);
  ASSERT_EQ(data.items.size(), 3u);
  EXPECT_EQ(data.items[0].category_name, "Sessions from 1-3 months ago (2 sessions)");
  EXPECT_EQ(data.items[1].category_name, "Sessions from 3-6 months ago (1 sessions)");
  EXPECT_EQ(data.items[2].category_name, "Sessions older than 6 months (1 sessions)");
  // These two transcripts are both empty and have no companions, so size gives them no order and
  // the check must not expect one.
  EXPECT_THAT(names_of(data.items[0]), testing::UnorderedElementsAre("month, 2024-06-03", "almost3, 2024-04-04"));
  EXPECT_THAT(names_of(data.items[1]), ElementsAre("three, 2024-04-04"));
  EXPECT_THAT(names_of(data.items[2]), ElementsAre("six, 2024-01-05"));
  for (const auto& item : data.items) {
    EXPECT_EQ(item.reclaim, scan::Reclaim::Judgment);
    EXPECT_EQ(item.explanation, std::optional<std::string>(agent_sessions::kExplanation));
    for (const auto& s : item.sub_items) {
      EXPECT_EQ(s.confidence, "Claude Code");
      EXPECT_EQ(s.type, "file");
    }
  }
}

// A session's size includes its companion folders, and the group is sorted by that sum. The big
// transcript has just 10 bytes of its own but comes to 10 + 8192 + 4096 = 12,298, which puts it
// ahead of the one with 100 bytes.
TEST(AgentSessions, SizesCountCompanionsAndOrderTheGroup) {
  support::FakeHome h;
  std::string small = claude_transcript(h, "-p", "small.jsonl", 40 * 86'400, std::string(100, 'x'));
  std::string big = claude_transcript(h, "-p", "big.jsonl", 40 * 86'400, std::string(10, 'x'));
  h.file_of_size(".claude/projects/-p/big/tool-results/out.txt", 8192);
  h.file_of_size(".claude/file-history/big/v1", 4096);
  h.file(".claude/projects/-p/other.json", "{}");  // not a transcript

  scan::CategoryData data = agent_sessions::scan(h.home(), kNow);
  ASSERT_EQ(data.items.size(), 1u);
  const auto& item = data.items[0];
  ASSERT_EQ(item.sub_items.size(), 2u);
  EXPECT_EQ(item.sub_items[0].path, big);
  EXPECT_EQ(item.sub_items[0].size, 10u + 8192 + 4096);
  EXPECT_EQ(item.sub_items[1].path, small);
  EXPECT_EQ(item.sub_items[1].size, 100u);
  EXPECT_EQ(item.path, big);  // the largest sub-item
  EXPECT_EQ(item.size, 10u + 8192 + 4096 + 100);
  EXPECT_EQ(data.size, item.size);
}

// The transcript is read line by line, and the first "cwd" that is a string settles the answer,
// even when it gives no name. Lines that are not JSON objects or not valid text are passed over. A
// path may use backslashes or end in a separator; its last part is the name.
TEST(AgentSessions, ProjectNameFromTheFirstCwdString) {
  support::FakeHome h;
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> project;
  };
  std::string forty_without;
  for (int i = 0; i < 40; ++i) forty_without += "{\"type\":\"x\"}\n";
  // In "root-stops" the path "/" has no last part, yet it ends the search, so the second line is
  // not used. In "non-string" the number 7 is skipped, but its presence also keeps the payload on
  // that line from being consulted, so the result is "here" and not "no".
  const Case cases[] = {
      {"windows", "{\"cwd\":\"C:\\\\Users\\\\me\\\\shop\\\\\"}\n", "shop"},
      {"root-stops", "{\"cwd\":\"/\"}\n{\"cwd\":\"/later/name\"}\n", std::nullopt},
      {"bad-lines", "not json\n\xff\xfe\n[1,2]\n{\"cwd\":\"/src/app\"}\r\n", "app"},
      {"payload", "{\"payload\":{\"cwd\":\"/work/tool/\"}}\n", "tool"},
      {"non-string", "{\"cwd\":7,\"payload\":{\"cwd\":\"/no\"}}\n{\"cwd\":\"/yes/here\"}\n", "here"},
      {"line-41", forty_without + "{\"cwd\":\"/too/late\"}\n", std::nullopt},
      {"line-40", forty_without.substr(0, forty_without.size() - 13) + "{\"cwd\":\"/just/inside\"}\n", "inside"},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string path = h.file(std::string("t/") + c.name + ".jsonl", c.body);
    EXPECT_EQ(agent_sessions::project_from_transcript(path), c.project) << c.name;
  }
  // A file that cannot be opened gives the same result as an empty one, not an error.
  EXPECT_EQ(agent_sessions::project_from_transcript(h.path("t/missing.jsonl")), std::nullopt);
}

// The "cwd" of "/" yields no project name, so the folder name is used with its leading dashes
// removed. The inner dashes stay, as they could equally be separators or part of a name.
TEST(AgentSessions, ClaudeProjectFallsBackToTheFolderName) {
  support::FakeHome h;
  claude_transcript(h, "--Users-me-proj", "a.jsonl", 100 * 86'400, "{\"cwd\":\"/\"}\n");
  scan::CategoryData data = agent_sessions::scan(h.home(), kNow);
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_THAT(names_of(data.items[0]), ElementsAre("Users-me-proj, 2024-03-25"));
}

// The extension is compared case-sensitively, and neither links nor folders count, however they
// are named.
TEST(AgentSessions, OnlyRegularJsonlFilesAreTranscripts) {
  support::FakeHome h;
  std::string real = claude_transcript(h, "-p", "real.jsonl", 40 * 86'400);
  h.symlink(".claude/projects/-p/link.jsonl", real);
  claude_transcript(h, "-p", "upper.JSONL", 40 * 86'400);
  h.dir(".claude/projects/-p/folder.jsonl");
  h.file(".claude/projects/stray.jsonl", "");  // directly under projects: not in a project folder
  // The oldest possible time makes sure that the stray file is left out for its place and not for
  // its age.
  h.set_mtime(".claude/projects/stray.jsonl", 0);

  auto sessions = agent_sessions::find_old_sessions(h.home(), kNow);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].path, real);
  EXPECT_EQ(sessions[0].tool, "Claude Code");
}

// Transcripts are found directly in the sessions folder and up to three folders down, as in
// 2024/02/03; the one in "deeper", a fourth level, is not. A file without a usable "cwd" is called
// "Codex session", since the dated folders say nothing about a project. The age from feb3 to kNow
// is 13,038,400 seconds, about 151 days, which falls in the 3-6 months group.
TEST(AgentSessions, CodexDepthNamesAndOrder) {
  support::FakeHome h;
  const int64_t feb3 = 1'706'961'600;  // 2024-02-03 12:00 UTC
  codex_transcript(h, "2024/02/03/rollout.jsonl", feb3);
  codex_transcript(h, "2024/02/03/deeper/lost.jsonl", feb3);
  codex_transcript(h, "top.jsonl", feb3, "{\"payload\":{\"cwd\":\"/Users/me/api\"}}\n");
  codex_transcript(h, "2024/02/young.jsonl", int64_t(kNow) - 86'400);
  codex_transcript(h, "2024/02/03/notes.txt", feb3);

  auto sessions = agent_sessions::find_old_sessions(h.home(), kNow);
  std::vector<std::string> got;
  for (const auto& s : sessions) {
    EXPECT_EQ(s.tool, "Codex");
    // Cutting off the home path makes the expected text independent of where the fake home lies.
    got.push_back(s.project + " " + s.path.substr(h.home().size()));
  }
  EXPECT_THAT(got, testing::UnorderedElementsAre("Codex session /.codex/sessions/2024/02/03/rollout.jsonl",
                                                 "api /.codex/sessions/top.jsonl"));
  scan::CategoryData data = agent_sessions::scan(h.home(), kNow);
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(data.items[0].category_name, "Sessions from 3-6 months ago (2 sessions)");
  EXPECT_THAT(names_of(data.items[0]), testing::Contains("Codex session, 2024-02-03"));
  for (const auto& s : data.items[0].sub_items) EXPECT_EQ(s.confidence, "Codex");
}

// The Codex file dates from January 1970 and is far older, so the order follows the tool and not
// the age.
TEST(AgentSessions, ClaudeSessionsComeBeforeCodex) {
  support::FakeHome h;
  codex_transcript(h, "a.jsonl", 1'000'000);
  claude_transcript(h, "-p", "b.jsonl", 50 * 86'400);
  auto sessions = agent_sessions::find_old_sessions(h.home(), kNow);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].tool, "Claude Code");
  EXPECT_EQ(sessions[1].tool, "Codex");
}

// An unusable time is reported as 0, which makes the session as old as possible: it is offered in
// the oldest group with the date 1970-01-01 instead of being dropped.
TEST(AgentSessions, UnreadableTimeCountsAsOldest) {
  support::FakeHome h;
  claude_transcript(h, "-p", "a.jsonl", 0);
  h.set_mtime(".claude/projects/-p/a.jsonl", -86'400 * 400);  // before 1970: no usable time
  auto sessions = agent_sessions::find_old_sessions(h.home(), kNow);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].modified, 0u);
  scan::CategoryData data = agent_sessions::scan(h.home(), kNow);
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(data.items[0].category_name, "Sessions older than 6 months (1 sessions)");
  EXPECT_THAT(names_of(data.items[0]), ElementsAre("p, 1970-01-01"));
}

TEST(AgentSessions, NothingFoundGivesAnEmptyCategory) {
  support::FakeHome h;
  scan::CategoryData data = agent_sessions::scan(h.home(), kNow);
  EXPECT_THAT(data.items, IsEmpty());
  EXPECT_EQ(data.size, 0u);
}

// Companions are worked out from the text of the path; none of these files exist. The first is the
// folder next to the transcript that bears its stem. The one in file-history is added when the
// path runs through .claude/projects, so "/P/abc.jsonl" has just the sibling folder. A bare file
// name has no folder to look in and gives none.
TEST(AgentSessions, CompanionsOfATranscript) {
  using V = std::vector<std::string>;
  EXPECT_EQ(agent_sessions::claude_companions("/h/.claude/projects/P/abc.jsonl"),
            (V{"/h/.claude/projects/P/abc", "/h/.claude/file-history/abc"}));
  EXPECT_EQ(agent_sessions::claude_companions("/P/abc.jsonl"), (V{"/P/abc"}));
  EXPECT_EQ(agent_sessions::claude_companions("abc.jsonl"), V{});
  // Stems "." and ".." would name the project folder itself or its parent.
  EXPECT_EQ(agent_sessions::claude_companions("/h/.claude/projects/P/..jsonl"), V{});
  EXPECT_EQ(agent_sessions::claude_companions("/h/.claude/projects/P/...jsonl"), V{});
}

// Moves into a private Trash folder and records what was asked.
struct FakeTrash {
  // Held by reference, so the fake home must be declared before the FakeTrash in a test and is
  // then destroyed after it.
  support::FakeHome& home;
  // Requested paths in order, including those whose move then fails.
  std::vector<std::string> asked;
  decltype(platform::Services::move_to_trash) saved;
  std::string refuse;  // a path whose move fails

  // The old service is saved in the initialiser list, before the body replaces it. The new one
  // captures this object's address, so the object must stay where it is for as long as the service
  // is installed.
  explicit FakeTrash(support::FakeHome& h) : home(h), saved(platform::services().move_to_trash) {
    home.dir(home.root() + "/trash");
    platform::services().move_to_trash = [this](const platform::TrashItem& item) -> base::IoStatus {
      const std::string& p = item.path;
      asked.push_back(p);
      if (p == refuse) return base::IoError{0, "refused"};
      // The target is named after the running count, "1", "2" and so on, because both companions
      // of a session have the same name and would collide under it.
      std::string to = home.root() + "/trash/" + std::to_string(asked.size());
      if (std::rename(p.c_str(), to.c_str()) != 0) return base::IoError{0, "rename failed"};
      return base::IoStatus::success();
    };
  }
  // Without this, later tests would call into a destroyed object.
  ~FakeTrash() { platform::services().move_to_trash = saved; }
};

// The transcript itself is not created: the tidy runs after its removal and needs just its path
// and the companion folders. The project companion is asked for first and the file-history one
// second.
TEST(AgentSessions, TidyMovesTheCompanionFoldersOnly) {
  support::FakeHome h;
  FakeTrash trash(h);
  h.file_of_size(".claude/projects/P/abc/sub/x", 4096);
  h.file_of_size(".claude/file-history/abc/v1", 4096);
  h.dir(".claude/projects/P/keep");
  agent_sessions::tidy_after_removal(h.path(".claude/projects/P/abc.jsonl"), removal::RemovalRules::current());
  EXPECT_THAT(trash.asked, ElementsAre(h.path(".claude/projects/P/abc"), h.path(".claude/file-history/abc")));
  EXPECT_FALSE(support::exists(h.path(".claude/projects/P/abc")));
  EXPECT_TRUE(support::exists(h.path(".claude/projects/P/keep")));
}

// Most of the folders that a looser rule would take do exist here, such as P/abc beside "abc.txt",
// so an empty request list shows that the rules held and not that there was nothing to move.
TEST(AgentSessions, TidyLeavesEverythingElse) {
  support::FakeHome h;
  FakeTrash trash(h);
  h.dir(".claude/projects/P/memory");
  h.dir(".claude/file-history/memory");
  h.file(".claude/projects/P/plain", "a file, not a folder");
  h.dir("elsewhere/projects/P/abc");
  h.dir(".codex/sessions/abc");
  h.dir(".claude/projects/P/abc");
  const std::string untouched[] = {
      ".claude/projects/P/memory.jsonl",     // a companion named "memory" never moves
      ".claude/projects/P/plain.jsonl",      // the companion is not a folder
      "elsewhere/projects/P/abc.jsonl",      // not under .claude
      ".codex/sessions/abc.jsonl",           // Codex keeps no companions
      ".claude/projects/P/abc.txt",          // not a transcript
      ".claude/projects/P/..jsonl",          // would name the project folder
      ".claude/projects/P/...jsonl",         // would name the projects folder
      ".claude/projects/abc.jsonl",          // not in a project folder
  };
  const auto rules = removal::RemovalRules::current();
  for (const std::string& rel : untouched) agent_sessions::tidy_after_removal(h.path(rel), rules);
  EXPECT_THAT(trash.asked, IsEmpty());
  EXPECT_TRUE(support::exists(h.path(".claude/projects/P")));
}

// A folder is protected when it is kept itself and also when it contains something kept, as moving
// it would carry the kept file along. Neither is offered to the Trash at all.
TEST(AgentSessions, TidyLeavesKeptCompanions) {
  support::FakeHome h;
  FakeTrash trash(h);
  h.file_of_size(".claude/projects/P/abc/sub/x", 4096);
  h.file_of_size(".claude/file-history/abc/v1", 4096);
  // One companion kept itself, the other holds a kept file.
  agent_sessions::tidy_after_removal(
      h.path(".claude/projects/P/abc.jsonl"),
      removal::RemovalRules::current({h.path(".claude/projects/P/abc"), h.path(".claude/file-history/abc/v1")}));
  EXPECT_THAT(trash.asked, IsEmpty());
  EXPECT_TRUE(support::exists(h.path(".claude/projects/P/abc/sub/x")));
  EXPECT_TRUE(support::exists(h.path(".claude/file-history/abc/v1")));
}

// The two companions are independent: the first move is refused, and the second is still requested
// and carried out.
TEST(AgentSessions, TidyGoesOnAfterAFailedMove) {
  support::FakeHome h;
  FakeTrash trash(h);
  h.dir(".claude/projects/P/abc");
  h.dir(".claude/file-history/abc");
  trash.refuse = h.path(".claude/projects/P/abc");
  agent_sessions::tidy_after_removal(h.path(".claude/projects/P/abc.jsonl"), removal::RemovalRules::current());
  EXPECT_EQ(trash.asked.size(), 2u);
  EXPECT_FALSE(support::exists(h.path(".claude/file-history/abc")));
}

// Covers the edges of the date arithmetic: 2000 is a leap year because it is divisible by 400, one
// second before 1970 must round down to the previous day and not towards zero, and a year with
// five digits is written in full.
TEST(Calendar, UtcDates) {
  EXPECT_EQ(calendar::utc_date(0), "1970-01-01");
  EXPECT_EQ(calendar::utc_date(951'782'400), "2000-02-29");
  EXPECT_EQ(calendar::utc_date(1'706'961'600), "2024-02-03");
  EXPECT_EQ(calendar::utc_date(-1), "1969-12-31");
  EXPECT_EQ(calendar::utc_date(253'402'300'800), "10000-01-01");
}

}  // namespace
