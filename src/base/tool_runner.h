// The one way the core starts a child process. Argument vectors only, never
// a shell string; the program is looked up on the search path unless it
// holds a "/". Both output pipes are read together (poll), every descriptor
// is close-on-exec, the child runs in its own process group and is always
// reaped. Every run has a time limit and an output cap: a tool that hangs,
// floods its output or leaves a process holding its pipes cannot hold the
// caller or its memory.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace base {

// Limits of a run unless the caller chooses others: far beyond what the
// tools asked take on a working machine.
inline constexpr std::chrono::milliseconds kDefaultToolTimeout{60'000};
inline constexpr size_t kDefaultToolOutputCap = size_t{32} << 20;  // per stream
// How long a process left behind by an exited tool may keep its pipes open
// before the rest of the group is ended.
inline constexpr std::chrono::milliseconds kToolLeftoverGrace{2'000};

struct ToolRun {
  bool started = false;     // false: the program could not be started
  std::string start_error;  // when !started: the system's error text ("{} (os error {})")
  int exit_code = -1;       // the exit status when it exited; -1 when killed by a signal
  int signal = 0;           // the signal that ended it, or 0
  bool timed_out = false;   // the time limit passed and the group was killed
  bool output_capped = false;  // a stream passed the output cap and the group was killed
  bool lingered = false;    // it exited, but what it left running held the pipes and was killed
  bool cancelled = false;   // its work was cancelled while it ran and the group was killed
  std::string out;          // standard output, bytes as printed
  std::string err;          // standard error
  // It ran to its end on its own: all its output was read.
  bool completed() const { return started && !timed_out && !output_capped && !lingered && !cancelled; }
  bool success() const { return completed() && exit_code == 0; }
};

struct ToolOptions {
  // Time limit, measured on the process clock. The child is polled every
  // 100 ms and its whole process group is killed (SIGKILL) and reaped once
  // the limit passes.
  std::chrono::milliseconds timeout = kDefaultToolTimeout;
  // Bytes kept of each output stream; past it the group is killed and the
  // run fails (what was read up to the cap is kept).
  size_t max_output = kDefaultToolOutputCap;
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
  // A cancel flag: once it reads true the group is killed and reaped as at
  // the time limit (ToolRun::cancelled). None: the calling thread's
  // ToolCancelScope, if any.
  const std::atomic<bool>* cancel = nullptr;
};

// While alive, tools started on this thread without a cancel flag of their
// own end (with their group) when `flag` reads true: the scan sets it
// around each of its steps, so a cancelled scan leaves no tool running and
// frees the line for the next one at once. Scopes nest; null clears.
class ToolCancelScope {
 public:
  explicit ToolCancelScope(const std::atomic<bool>* flag);
  ~ToolCancelScope();
  ToolCancelScope(const ToolCancelScope&) = delete;
  ToolCancelScope& operator=(const ToolCancelScope&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const ToolOptions& options = {});

// Full path of `program` on the search path (the process's PATH when
// `search_path` is empty), or nothing.
std::optional<std::string> find_on_path(const std::string& program, const std::string& search_path = "");

}  // namespace base
