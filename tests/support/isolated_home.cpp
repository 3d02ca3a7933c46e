// Every test process runs with HOME pointed at a private temporary folder
// (and the XDG folders following it), so no test can read or change the real user's state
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
    // The XDG folders then follow HOME, also when a test moves HOME.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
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
