// A private world for the background-service tests: a fake HOME, a data
// folder beside it, a PATH holding only fake tools (support::FakeTools), the
// headless desktop recorder, and the real clock and services restored
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace services_test {

class ServicesEnv : public ::testing::Test {
 protected:
  std::optional<support::FakeHome> fake_home;
  std::optional<support::FakeTools> tools;
  std::optional<support::ScopedEnv> data_env;
  std::string root, home, data_dir;
  std::shared_ptr<platform::headless::Recorder> rec;

  void SetUp() override {
    fake_home.emplace();
    tools.emplace();
    tools->isolate();
    root = fake_home->root();
    home = fake_home->home();
    data_env.emplace("XDG_DATA_HOME", root + "/data");
    data_dir = root + "/data/com.tolva.app";
    rec = platform::headless::install();
  }

  void TearDown() override {
    base::reset_clock();
    platform::services() = platform::default_services();
    data_env.reset();
    tools.reset();
    fake_home.reset();
  }

  // A tool that prints `out` and exits with `status` (replacing an earlier one).
  void fake_tool(const std::string& name, const std::string& out, int status = 0) { tools->add(name, out, status); }
  // Each call's arguments joined by spaces, one line per call.
  std::string tool_log(const std::string& name) {
    std::string out;
    for (const auto& call : tools->calls(name)) {
      for (size_t i = 0; i < call.size(); ++i) out += (i ? " " : "") + call[i];
      out += "\n";
    }
    return out;
  }
  size_t runs_of(const std::string& name) { return tools->calls(name).size(); }

  // `df -k` output for one volume: size S and available A, in 1 KiB blocks.
  static std::string df_output(unsigned long long size_blocks, unsigned long long avail_blocks) {
    unsigned long long used = size_blocks > avail_blocks ? size_blocks - avail_blocks : 0;
    return "Filesystem   1024-blocks      Used Available Capacity iused     ifree %iused  Mounted on\n"
           "/dev/disk3s1s1 " +
           std::to_string(size_blocks) + " " + std::to_string(used) + " " + std::to_string(avail_blocks) +
           "    10%  403755 4293564 9%   /\n";
  }
};

}  // namespace services_test
