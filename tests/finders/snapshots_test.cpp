/*
 * Runs the snapshot code against fake tmutil and osascript tools to check how local snapshots are
 * listed and deleted. Deletion checks the ids, tries plain tmutil, and only when that fails asks
 * for administrator rights through osascript, then lists again to see what is left. A bad id fails
 * the whole call, while a deletion that did not work comes back as an ok result with success false
 * and errors for the snapshots concerned.
 */
#include "finders/snapshots.h"

#include <gtest/gtest.h>

#include "support/fake_tools.h"

namespace {

TEST(Snapshots, ListsAcceptedLinesNewestFirst) {
  support::FakeTools tools;
  // The last argument makes tmutil exit with 1, so the lines it printed must be used despite the
  // failing status. Two of the five pass: surrounding spaces and a missing ".local" are tolerated,
  // but the heading, a letter among the digits and the ending ".localx" are not.
  tools.add("tmutil",
            "Snapshots for disk /:\n"
            "com.apple.TimeMachine.2024-05-01-101530.local\n"
            "  com.apple.TimeMachine.2024-05-02-080000  \n"
            "com.apple.TimeMachine.2024-05-0X-080000\n"
            "com.apple.TimeMachine.2024-05-03-080000.localx\n",
            1);
  auto data = snapshots::list_snapshots();
  EXPECT_TRUE(data.supported);
  EXPECT_FALSE(data.requires_admin);
  EXPECT_EQ(data.size, 0u);
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(data.items[0].id, "2024-05-02-080000");
  EXPECT_EQ(data.items[1].id, "2024-05-01-101530");
  // The escaped bytes are a dash in UTF-8. The space after \x94 matters, because a hex escape
  // would otherwise swallow the digits of the year. The time 101530 is shown as 10:15:30.
  EXPECT_EQ(data.items[1].name, "Local Snapshot \xE2\x80\x94 2024-05-01 10:15:30");
  EXPECT_EQ(data.items[1].date, "2024-05-01-101530");
  EXPECT_EQ(tools.calls("tmutil"), (support::Calls{{"listlocalsnapshots", "/"}}));
}

TEST(Snapshots, MissingTmutilIsUnsupported) {
  support::FakeTools tools;
  tools.isolate();
  auto data = snapshots::list_snapshots();
  EXPECT_FALSE(data.supported);
  EXPECT_TRUE(data.items.empty());
}

TEST(Snapshots, InvalidIdFailsBeforeAnythingRuns) {
  support::FakeTools tools;
  tools.add("tmutil");
  // The first id is valid, yet nothing may be deleted: all ids are checked before the first
  // command, so a bad one cannot leave the job half done.
  auto r = snapshots::delete_snapshots({"2024-05-01-101530", "2024-05-01-1015"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid snapshot id: 2024-05-01-1015");
  EXPECT_TRUE(tools.log_lines().empty());

  // An empty list counts as done and starts no tool.
  auto empty = snapshots::delete_snapshots({});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->success);
  EXPECT_TRUE(tools.log_lines().empty());
}

TEST(Snapshots, PlainDeletionNeedsNoPassword) {
  support::FakeTools tools;
  tools.add("tmutil");
  // Present only so that an unwanted password request would show up in the call log.
  tools.add("osascript");
  auto r = snapshots::delete_snapshots({"2024-05-01-101530"});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->success);
  EXPECT_TRUE(tools.calls("osascript").empty());
  EXPECT_EQ(tools.calls("tmutil"), (support::Calls{{"deletelocalsnapshots", "2024-05-01-101530"}}));
}

TEST(Snapshots, PrivilegedRetryIsOneRunJoinedSoAnyFailureFails) {
  support::FakeTools tools;
  // Plain deletion fails; the listing afterwards shows nothing left.
  tools.add_script("tmutil", "[ \"$1\" = deletelocalsnapshots ] && exit 1; exit 0");
  tools.add("osascript");
  auto r = snapshots::delete_snapshots({"2024-05-01-101530", "2024-05-02-080000"});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->success);
  // Two snapshots, one osascript run, so the user is asked for a password once.
  ASSERT_EQ(tools.calls("osascript").size(), 1u);
  // With "&&" a failure of the first deletion becomes the status of the whole command. Joined by
  // ";", only the last deletion's status would be seen.
  EXPECT_EQ(tools.calls("osascript")[0],
            (std::vector<std::string>{"-e",
                                      "do shell script \"tmutil deletelocalsnapshots 2024-05-01-101530 && "
                                      "tmutil deletelocalsnapshots 2024-05-02-080000\" with administrator privileges"}));
}

TEST(Snapshots, RetryOutcomes) {
  struct Case {
    const char* name;
    int status;
    const char* err;
    const char* listed_after;  // what tmutil lists after the run
    const char* message;       // "" when no error is expected
  } cases[] = {
      {"cancelled", 1, "execution error: User canceled. (-128)\n", "", "Deletion cancelled (admin password not provided)"},
      {"other failure", 1, "  something broke \n", "", "something broke"},
      {"claims success, one left", 0, "", "com.apple.TimeMachine.2024-05-02-080000.local\n",
       "The snapshot is still there after deletion. Try again, or restart your Mac."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::FakeTools tools;
    // Any call other than a deletion prints the given listing. It stands inside single quotes in
    // the script, so it must not contain one itself.
    tools.add_script("tmutil", std::string("[ \"$1\" = deletelocalsnapshots ] && exit 1; printf '%s' '") +
                                   c.listed_after + "'");
    tools.add("osascript", "", c.status, c.err);
    auto r = snapshots::delete_snapshots({"2024-05-01-101530", "2024-05-02-080000"});
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->success);
    // A failed run is reported for both ids, although the listing in those cases is empty. After a
    // run that claims success the listing decides, and only the id still shown gets an error.
    if (c.status != 0) {
      ASSERT_EQ(r->errors.size(), 2u);
      EXPECT_EQ(r->errors[0].path, "snapshot://2024-05-01-101530");
      EXPECT_EQ(r->errors[1].path, "snapshot://2024-05-02-080000");
    } else {
      ASSERT_EQ(r->errors.size(), 1u);
      EXPECT_EQ(r->errors[0].path, "snapshot://2024-05-02-080000");
    }
    EXPECT_EQ(r->errors[0].error, c.message);
  }

  support::FakeTools tools;
  tools.add_script("tmutil", "exit 1");
  tools.isolate();
  tools.add_script("tmutil", "exit 1");
  // Plain deletion fails and no osascript is there to start. That start failure is reported as the
  // snapshot's own error, and the call itself stays ok.
  auto r = snapshots::delete_snapshots({"2024-05-01-101530"});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->errors.size(), 1u);
  EXPECT_EQ(r->errors[0].error, "No such file or directory (os error 2)");
}

}  // namespace
