/*
 * Builds launch agent property lists in a temporary home and checks which ones are reported
 * because the program they start is gone. The search for orphans gives labels, programs and paths,
 * and the scan turns them into items with sizes. The parameterised tests run once for each
 * property list format, and the fixture's helper writes every agent in the current one. Most
 * comparisons are on the sorted labels, so they check the order as well as the choice.
 */
#include "finders/startup_items.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fixture.h"
#include "support/plist_file.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kAgents = "Library/LaunchAgents/";

struct StartupItemsTest : ::testing::TestWithParam<support::PlistFormat> {
  support::FakeHome h;

  // An agent list with an optional label, an optional program and optional
  // program arguments.
  std::string agent(const std::string& file, std::optional<std::string> label, std::optional<std::string> program,
                    std::optional<std::vector<std::string>> args = std::nullopt) {
    // The dictionary takes ownership of the nodes put into it, and so does the array, so the
    // single plist_free after writing releases the whole tree. Freeing a child separately would
    // free it twice.
    plist_t dict = plist_new_dict();
    // An absent value leaves the key out altogether, which is a different case from an empty
    // string or an empty list.
    if (label) plist_dict_set_item(dict, "Label", plist_new_string(label->c_str()));
    if (program) plist_dict_set_item(dict, "Program", plist_new_string(program->c_str()));
    if (args) {
      plist_t arr = plist_new_array();
      for (const auto& a : *args) plist_array_append_item(arr, plist_new_string(a.c_str()));
      plist_dict_set_item(dict, "ProgramArguments", arr);
    }
    std::string path = h.path(std::string(kAgents) + file);
    support::write_plist(path, dict, GetParam());
    plist_free(dict);
    return path;
  }
  // An absolute path under a folder that the tests never create, so the program is certain to be
  // missing.
  std::string gone(const std::string& name) { return h.path("gone/" + name); }

  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& e : startup_items::find_orphans(h.home())) out.push_back(e.label);
    return out;
  }
};

TEST_P(StartupItemsTest, AnAgentWhoseProgramIsGone) {
  std::string program = gone("Example.app/Contents/MacOS/updater");
  std::string path = agent("com.example.updater.plist", "com.example.updater", program);
  scan::CategoryData d = startup_items::scan(h.home());
  ASSERT_EQ(d.items.size(), 1u);
  const auto& item = d.items[0];
  EXPECT_EQ(item.category_name, "com.example.updater");
  EXPECT_EQ(item.path, path);
  // The size is that of the agent's own list file, the only thing left to remove.
  EXPECT_EQ(item.size, support::allocated_size(path));
  EXPECT_GT(item.size, 0u);
  EXPECT_EQ(item.reclaim, scan::Reclaim::Free);
  EXPECT_EQ(item.explanation, std::optional<std::string>(startup_items::kExplanation));
  ASSERT_EQ(item.sub_items.size(), 1u);
  EXPECT_EQ(item.sub_items[0].name, "Starts " + program + " (missing)");
  EXPECT_EQ(item.sub_items[0].path, path);
  EXPECT_EQ(item.sub_items[0].size, item.size);
  EXPECT_EQ(item.sub_items[0].type, "file");
  EXPECT_EQ(item.sub_items[0].confidence, "");
  // The sub-item repeats the item's size and must not be counted a second time.
  EXPECT_EQ(d.size, item.size);
}

TEST_P(StartupItemsTest, WhichAgentsAreOrphans) {
  std::string present = h.file("bin/tool", "#!/bin/sh\n");
  h.file("plainfile", "");
  // A link that points to itself, so any path through it fails with ELOOP.
  h.symlink("loop", h.path("loop"));
  agent("a.plist", "present", present);
  // Without a Program key, the first argument names the program.
  agent("b.plist", "args", std::nullopt, std::vector<std::string>{gone("daemon"), "--flag"});
  agent("c.plist", "empty-args", std::nullopt, std::vector<std::string>{});
  agent("d.plist", "neither", std::nullopt);
  // Labels starting with com.apple. are left alone even when the program is gone, and the next
  // agent shows that case does not matter.
  agent("e.plist", "com.apple.something", gone("x"));
  agent("f.plist", "COM.APPLE.Something", gone("x"));
  // A missing file here may only mean that the volume is not mounted.
  agent("g.plist", "volume", "/Volumes/External/tool");
  // A bare name is looked up on a search path and a relative one depends on the working folder, so
  // neither can be called missing from its text.
  agent("h.plist", "bare", "node");
  agent("i.plist", "relative", "bin/gone");
  agent("j.plist", "network", "//server/tool");
  agent("k.plist", "not-a-folder", h.path("plainfile/tool"));  // ENOTDIR: missing
  agent("l.plist", "loop", h.path("loop/tool"));  // ELOOP: cannot tell, not missing
  // Program takes precedence: it is gone, so the agent is an orphan although its first argument
  // exists.
  agent("m.plist", "program-first", gone("p"), std::vector<std::string>{present});
  agent("n.plist", "args-if-no-program", std::nullopt, std::vector<std::string>{present});
  EXPECT_THAT(labels(), ElementsAre("args", "not-a-folder", "program-first"));
  auto orphans = startup_items::find_orphans(h.home());
  // Only the first argument is kept as the program, without "--flag".
  EXPECT_EQ(orphans[0].program, gone("daemon"));
}

TEST_P(StartupItemsTest, LabelsAndFileNames) {
  agent("com.example.agent.plist", std::nullopt, gone("a"));
  // Both endings are stripped from the file name, which leaves "twice".
  agent("twice.plist.plist", std::nullopt, gone("b"));
  // Files starting with "._" carry macOS metadata beside the real file and are skipped.
  agent("._com.example.fork.plist", "fork", gone("c"));
  agent("com.example.txt", "wrong-extension", gone("d"));
  // The ending is matched with its case, so .PLIST is not taken.
  agent("upper.PLIST", "upper", gone("e"));
  std::string real = agent("real.plist", "real", gone("f"));
  // Following the link would report the label "real" twice.
  h.symlink(std::string(kAgents) + "com.example.link.plist", real);
  h.dir(std::string(kAgents) + "folder.plist");
  EXPECT_THAT(labels(), ElementsAre("com.example.agent", "real", "twice"));
}

TEST_P(StartupItemsTest, SortedByLabelIgnoringCase) {
  // The file names run opposite to the expected labels, so the result cannot simply be in folder
  // order.
  agent("1.plist", "beta.agent", gone("a"));
  agent("2.plist", "alpha.agent2", gone("b"));
  agent("3.plist", "Alpha.agent", gone("c"));
  scan::CategoryData d = startup_items::scan(h.home());
  std::vector<std::string> got;
  for (const auto& i : d.items) got.push_back(i.category_name);
  EXPECT_THAT(got, ElementsAre("Alpha.agent", "alpha.agent2", "beta.agent"));
}

// Access refused says nothing about whether the program is there: the agent
// is left alone. Run as an unprivileged user in a child process (root reads
// everything).
TEST_P(StartupItemsTest, AProgramThatCannotBeReadIsNotMissing) {
  // Lets the other user enter the temporary home. Without this every path would be refused, not
  // just the one under "secret".
  ASSERT_EQ(::chmod(h.root().c_str(), 0755), 0);
  h.dir("secret", 0700);
  agent("a.plist", "refused", h.path("secret/tool"));
  agent("b.plist", "gone", gone("tool"));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, so it runs neither the destructors that belong to the parent
  // nor the rest of the test program.
  if (pid == 0) {
    ::close(fds[0]);
    // The group has to go first, because after setuid the process may no longer change it. Both
    // calls need root, and exit code 3 makes the status check in the parent fail.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    std::string out;
    for (const auto& e : startup_items::find_orphans(h.home())) out += e.label + "\n";
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[256];
  // Reading ends only when no write end is open, so the parent has to close its own copy first or
  // it would wait forever.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, "gone\n");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, StartupItemsTest, ::testing::ValuesIn(support::kPlistFormats));

TEST(StartupItems, UnreadableListsAndMissingFolder) {
  support::FakeHome h;
  EXPECT_THAT(startup_items::find_orphans(h.home()), IsEmpty());
  h.file(std::string(kAgents) + "broken.plist", "<?xml version=\"1.0\"?><plist><dict><key>Label");
  // A well-formed list whose root is an array has no keys to read and is passed over like the
  // broken one.
  plist_t arr = plist_new_array();
  plist_array_append_item(arr, plist_new_string("/gone"));
  support::write_plist(h.path(std::string(kAgents) + "array.plist"), arr, support::PlistFormat::Xml);
  plist_free(arr);
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "Label", plist_new_uint(5));  // not a string: the file name stands in
  plist_dict_set_item(dict, "Program", plist_new_string(h.path("gone").c_str()));
  support::write_plist(h.path(std::string(kAgents) + "numbered.plist"), dict, support::PlistFormat::Binary);
  plist_free(dict);
  std::vector<std::string> got;
  for (const auto& e : startup_items::find_orphans(h.home())) got.push_back(e.label);
  EXPECT_THAT(got, ElementsAre("numbered"));
}

}  // namespace
