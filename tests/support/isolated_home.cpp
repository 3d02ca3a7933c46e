// Every test process runs with HOME and the XDG folders pointed at a private
// temporary folder, so no test can read or change the real user's state
// files, Trash or autostart entries.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

class IsolatedHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/tolva-test-home-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return;
    root_ = dir;
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/.cache").c_str(), 1);
  }
  void TearDown() override {
    if (root_.empty()) return;
    std::string cmd = "rm -rf --one-file-system '" + root_ + "'";
    (void)system(cmd.c_str());
  }

 private:
  std::string root_;
};

const auto* const kIsolated = ::testing::AddGlobalTestEnvironment(new IsolatedHome);

}  // namespace
