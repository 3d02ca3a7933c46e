// Every test process runs with HOME pointed at a private temporary folder
// (and the XDG folders following it), so no test can read or change the real user's state
// files, Trash or autostart entries.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "base/tool_runner.h"

namespace {

constexpr const char kPrefix[] = "/tmp/tolva-test-home-";

class IsolatedHome : public ::testing::Environment {
 public:
  void SetUp() override {
    // A test's own child process (a death test runs the binary again) keeps
    // the home its parent made; the parent removes it.
    if (const char* inherited = getenv("HOME")) {
      struct stat st;
      if (std::string(inherited).rfind(kPrefix, 0) == 0 && stat(inherited, &st) == 0 && S_ISDIR(st.st_mode)) return;
    }
    std::string tmpl = std::string(kPrefix) + "XXXXXX";
    const char* dir = mkdtemp(tmpl.data());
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
    // Never into another file system: a test may leave a mount behind.
    (void)base::run_tool("rm", {"-rf", "--one-file-system", root_});
  }

 private:
  std::string root_;
};

const auto* const kIsolated = ::testing::AddGlobalTestEnvironment(new IsolatedHome);

}  // namespace
