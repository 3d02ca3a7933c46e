// The headless driver answers as the page's channel would: an unknown
// command with the shell's text, a malformed line with a clear error, and
// nothing at all without HOME.
#include <gtest/gtest.h>

#include "base/tool_runner.h"
#include "support/fixture.h"
#include "support/headless.h"

namespace {

TEST(HeadlessDriver, UnknownCommandsAndBadLines) {
  support::FakeHome h;
  auto run = support::run_headless({support::request(1, "no_such_command"), support::request(2, "Cancel_scan"),
                                    base::Json("not a request"), support::request(3, "cancel_scan")},
                                   {"HOME=" + h.home()});
  ASSERT_TRUE(run.exited_ok) << run.err;
  EXPECT_EQ(run.answers[1]["error"], "Command no_such_command not found");
  EXPECT_EQ(run.answers[2]["error"], "Command Cancel_scan not found");
  EXPECT_TRUE(run.answers[3].contains("ok"));
  EXPECT_TRUE(run.answers[3]["ok"].is_null());
}

TEST(HeadlessDriver, RefusesToRunWithoutHome) {
  base::ToolOptions options;
  options.unset_env = {"HOME"};
  options.input = "{\"id\":1,\"cmd\":\"cancel_scan\"}\n";
  base::ToolRun run = base::run_tool(TOLVA_HEADLESS_BIN, {}, options);
  EXPECT_TRUE(run.started);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("HOME"), std::string::npos);
}

}  // namespace
