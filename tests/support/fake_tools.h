// Fake command-line tools for tests. Each fake is a small /bin/sh script in
// a private bin folder that is put first on PATH for the test process (PATH
// is restored at the end). Every call appends one line to a shared log
// (tool name and arguments), then the script prints its recorded output
// and exits with its chosen status.
//
//   support::FakeTools tools;
//   tools.add("mount", recorded_mount_output);
//   tools.add("xcode-select", "", 2, "xcode-select: error: unable to get active developer directory\n");
//   ... run the code under test ...
//   EXPECT_EQ(tools.calls("xcode-select"), (support::Calls{{"-p"}}));
//
// Scripts call other programs only by absolute path, so isolate() may drop
// the system's folders from PATH (a tool that is not faked then cannot
// start, as on a Mac without it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/fixture.h"

namespace support {

// The arguments of each logged call, in call order (the program name left out).
using Calls = std::vector<std::vector<std::string>>;

class FakeTools {
 public:
  FakeTools();
  ~FakeTools();
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  // A tool that prints `out` on standard output and `err` on standard error
  // (bytes as given) and exits with `status`. Replaces an earlier fake of
  // the same name.
  void add(const std::string& name, std::string_view out = "", int status = 0, std::string_view err = "");

  // A tool whose behaviour is the given /bin/sh text, run after the call is
  // logged (e.g. "exec /bin/sleep 30", "echo $$ > /tmp/x; /bin/sleep 5").
  // "$@" holds the arguments; $TOOL_DIR is the bin folder.
  void add_script(const std::string& name, const std::string& body);

  // Deletes a fake, so that the tool cannot be found (unless the system has it).
  void remove(const std::string& name);

  // PATH becomes the bin folder alone until the end (restored then).
  void isolate();

  const std::string& bin_dir() const { return bin_; }
  std::string log_path() const;

  // Logged calls of one tool, and every logged call as "name arg1 arg2 ..."
  // (arguments joined by single spaces), in order.
  Calls calls(const std::string& name) const;
  std::vector<std::string> log_lines() const;

 private:
  void write_script(const std::string& name, const std::string& body);

  TempDir dir_;
  std::string bin_;
  std::string old_path_;
  bool had_path_ = false;
};

}  // namespace support
