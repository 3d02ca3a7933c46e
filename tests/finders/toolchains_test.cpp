/*
 * Checks which Rust toolchains in a temporary home are offered for removal. Each test lays out
 * toolchain folders and a fake rustup that answers the default and override queries from files,
 * then compares what the scan lists. Toolchains covered by the default or by an override are held
 * back, and without a usable default nothing is offered. The last test exercises the name matching
 * and the override parser directly.
 */
#include "finders/toolchains.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kRoot = ".rustup/toolchains/";

struct ToolchainsTest : ::testing::Test {
  support::FakeHome h;
  support::FakeTools tools;
  // Must stay above state, which is built from it, since members are initialised in the order they
  // are declared. Keeping it here also lets a test cancel the scan.
  std::shared_ptr<scan::ScanControl> control = std::make_shared<scan::ScanControl>();
  scan::ScanState state{control, "scan-progress"};

  // Keeps a rustup installed on the machine from answering in place of the fake one.
  ToolchainsTest() { tools.isolate(); }

  void toolchain(const std::string& name, uint64_t bytes) {
    h.file_of_size(std::string(kRoot) + name + "/lib/librustc.so", bytes);
  }
  // rustup answering "default" and "override list" separately.
  void rustup(const std::string& default_out, int default_status, const std::string& overrides_out,
              int overrides_status = 0) {
    // The replies go through files so that tabs and carriage returns reach the scan unchanged. A
    // later call replaces both the answers and the statuses, and any other subcommand exits with
    // 9.
    support::write_file(tools.bin_dir() + "/.default", default_out);
    support::write_file(tools.bin_dir() + "/.overrides", overrides_out);
    tools.add_script("rustup",
                     "case \"$1\" in\n"
                     "  default) /bin/cat \"$TOOL_DIR/.default\"; exit " + std::to_string(default_status) + ";;\n"
                     "  override) /bin/cat \"$TOOL_DIR/.overrides\"; exit " + std::to_string(overrides_status) + ";;\n"
                     "esac\nexit 9");
  }
  std::vector<std::string> labels(const scan::CategoryData& d) {
    std::vector<std::string> out;
    for (const auto& i : d.items) out.push_back(i.category_name);
    return out;
  }
};

TEST_F(ToolchainsTest, DefaultAndOverridesProtectTheirToolchains) {
  toolchain("stable-x86_64-apple-darwin", 8192);
  toolchain("stable", 4096);
  toolchain("stable-2024-01-01-x86_64-apple-darwin", 4096);
  toolchain("nightly-2024-05-01-x86_64-apple-darwin", 4096);
  toolchain("beta-x86_64-apple-darwin", 12288);
  toolchain("1.70.0-x86_64-apple-darwin", 16384);
  // The default protects itself and the plain "stable", but not the dated stable, which is a
  // different toolchain. The override "nightly", followed by a carriage return, covers the dated
  // nightly, and 1.70.0 is matched by its full name. That leaves two of six.
  rustup("stable-x86_64-apple-darwin (default)\n", 0,
         "/Users/me/old\t1.70.0-x86_64-apple-darwin\n/Users/me/exp\tnightly\r\n");

  scan::CategoryData d = toolchains::scan(h.home(), state);
  EXPECT_THAT(labels(d), ElementsAre("Rust toolchain: beta-x86_64-apple-darwin",
                                     "Rust toolchain: stable-2024-01-01-x86_64-apple-darwin"));
  EXPECT_EQ(d.size, 12288u + 4096);
  const auto& beta = d.items[0];
  EXPECT_EQ(beta.path, h.path(std::string(kRoot) + "beta-x86_64-apple-darwin"));
  EXPECT_EQ(beta.size, 12288u);
  EXPECT_EQ(beta.reclaim, scan::Reclaim::Costly);
  EXPECT_EQ(beta.explanation, std::optional<std::string>(toolchains::kExplanation));
  ASSERT_EQ(beta.sub_items.size(), 1u);
  EXPECT_EQ(beta.sub_items[0].name, "beta-x86_64-apple-darwin");
  EXPECT_EQ(beta.sub_items[0].path, beta.path);
  EXPECT_EQ(beta.sub_items[0].size, 12288u);
  EXPECT_EQ(beta.sub_items[0].type, "directory");
  EXPECT_EQ(beta.sub_items[0].confidence, "");
  // One query each, the default first.
  EXPECT_EQ(tools.calls("rustup"), (support::Calls{{"default"}, {"override", "list"}}));
}

TEST_F(ToolchainsTest, AFailingOverrideListIsStillRead) {
  toolchain("stable-x86_64-apple-darwin", 4096);
  toolchain("nightly-x86_64-apple-darwin", 4096);
  toolchain("beta-x86_64-apple-darwin", 4096);
  // The override query exits with 1 but still protects nightly. Dropping its output would offer a
  // toolchain that a project uses.
  rustup("stable-x86_64-apple-darwin\n", 0, "/p\tnightly-x86_64-apple-darwin\n", 1);
  EXPECT_THAT(labels(toolchains::scan(h.home(), state)), ElementsAre("Rust toolchain: beta-x86_64-apple-darwin"));
}

TEST_F(ToolchainsTest, ALineWithoutToolchainMatchesNothing) {
  toolchain("stable-x86_64-apple-darwin", 4096);
  toolchain("nightly-x86_64-apple-darwin", 4096);
  // A line without a tab is taken whole as a name, and no toolchain is called that.
  rustup("stable-x86_64-apple-darwin\n", 0, "no overrides\n");
  EXPECT_THAT(labels(toolchains::scan(h.home(), state)), ElementsAre("Rust toolchain: nightly-x86_64-apple-darwin"));
}

TEST_F(ToolchainsTest, NoComparisonWithTheDefaultMeansNothingOffered) {
  toolchain("stable-x86_64-apple-darwin", 4096);
  toolchain("nightly-x86_64-apple-darwin", 4096);
  // Unless the default is known, any toolchain here could be the one in use. A failing query, a
  // blank answer and a missing rustup therefore all end with no items.
  rustup("", 1, "");  // no default toolchain configured
  EXPECT_THAT(toolchains::scan(h.home(), state).items, IsEmpty());
  rustup("  \n", 0, "");  // a default query printing no name
  EXPECT_THAT(toolchains::scan(h.home(), state).items, IsEmpty());
  tools.remove("rustup");  // not on the search path at all
  EXPECT_THAT(toolchains::scan(h.home(), state).items, IsEmpty());
}

TEST_F(ToolchainsTest, EmptyFoldersAndLinkedToolchains) {
  h.dir(std::string(kRoot) + "stable-x86_64-apple-darwin");
  // Holds folders but no files, so there is nothing to gain from removing it.
  h.dir(std::string(kRoot) + "empty-toolchain/lib");
  h.file(std::string(kRoot) + "a-file", "not a toolchain");
  h.file_of_size("elsewhere/beta/lib/x", 8192);
  // The link is offered, and its size is measured through to the 8192 bytes in the target folder.
  h.symlink(std::string(kRoot) + "beta-linked", h.path("elsewhere/beta"));
  rustup("stable-x86_64-apple-darwin\n", 0, "");
  scan::CategoryData d = toolchains::scan(h.home(), state);
  EXPECT_THAT(labels(d), ElementsAre("Rust toolchain: beta-linked"));
  EXPECT_EQ(d.size, 8192u);
}

TEST_F(ToolchainsTest, NoToolchainFolderOrACancelledScanAsksNothing) {
  rustup("stable\n", 0, "");
  EXPECT_THAT(toolchains::scan(h.home(), state).items, IsEmpty());
  toolchain("nightly", 4096);
  // The folder now exists, so only the cancellation can explain why rustup is not asked. The call
  // log is checked once for both scans.
  control->cancel_requested = true;
  EXPECT_THAT(toolchains::scan(h.home(), state).items, IsEmpty());
  EXPECT_THAT(tools.calls("rustup"), IsEmpty());
}

TEST(ToolchainNames, InUseRule) {
  // The empty name must match nothing, as every string starts with it.
  std::vector<std::string> names{"stable", "nightly-x86_64-apple-darwin", ""};
  EXPECT_TRUE(toolchains::in_use("stable", names));
  // A name covers longer ones only when a hyphen follows it, which is why "stablex" is not in use.
  EXPECT_TRUE(toolchains::in_use("stable-x86_64-apple-darwin", names));
  EXPECT_FALSE(toolchains::in_use("stablex", names));
  EXPECT_TRUE(toolchains::in_use("nightly", names));  // the name covers its channel
  // Being the beginning of a name in use is not enough when the cut falls inside the target part.
  EXPECT_FALSE(toolchains::in_use("nightly-x86", names));
  EXPECT_FALSE(toolchains::in_use("", {""}));
  // The name is what follows the tab, trimmed of spaces and the carriage return. The last line has
  // nothing after its tab and gives no name.
  EXPECT_THAT(toolchains::override_names("a\tb\n\tc \r\nplain line\n\t\n"), ElementsAre("b", "c", "plain line"));
}

}  // namespace
