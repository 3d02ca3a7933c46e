// The one way the core starts a child process. Argument vectors only, never
// a shell string; the program is looked up on the search path unless it
// holds a "/". Both output pipes are read together (poll), every descriptor
// is close-on-exec, the child runs in its own process group and is always
// reaped.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace base {

struct ToolRun {
  bool started = false;     // false: the program could not be started
  std::string start_error;  // when !started: the system's error text ("{} (os error {})")
  int exit_code = -1;       // the exit status when it exited; -1 when killed by a signal
  int signal = 0;           // the signal that ended it, or 0
  bool timed_out = false;   // the time limit passed and the group was killed
  std::string out;          // standard output, bytes as printed
  std::string err;          // standard error
  bool success() const { return started && !timed_out && exit_code == 0; }
};

struct ToolOptions {
  // Time limit; none means wait for the child however long it takes. With a
  // limit the child is polled every 100 ms and its whole process group is
  // killed (SIGKILL) and reaped once the limit passes.
  std::optional<std::chrono::milliseconds> timeout;
  // Standard input: /dev/null unless text is given.
  std::optional<std::string> input;
  // Extra environment entries ("NAME=value"), added to (or replacing) the
  // process's own environment.
  std::vector<std::string> env;
  // Environment names removed from the child's environment.
  std::vector<std::string> unset_env;
  // A search path to look the program up on instead of the process's PATH.
  std::optional<std::string> search_path;
  // Working directory of the child; empty: the process's own.
  std::string cwd;
  // Capture output (default). When false the child's output goes to
  // /dev/null and only the exit status is read (pgrep). A child never
  // shares the program's own standard streams.
  bool capture = true;
};

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const ToolOptions& options = {});

// Full path of `program` on the search path (the process's PATH when
// `search_path` is empty), or nothing.
std::optional<std::string> find_on_path(const std::string& program, const std::string& search_path = "");

}  // namespace base
