#include "base/tool_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/text.h"

extern char** environ;

namespace base {

namespace {

// Waits until the child behind `pid_fd` ends or `most` passes; without a
// descriptor, in short sleeps.
void wait_for_exit(int pid_fd, std::chrono::milliseconds most) {
  if (pid_fd >= 0) {
    struct pollfd p = {pid_fd, POLLIN, 0};
    (void)poll(&p, 1, static_cast<int>(most.count()));
    return;
  }
  usleep(5 * 1000);
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> build_env(const ToolOptions& o) {
  std::map<std::string, std::string> env;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    std::string kv(*e);
    size_t eq = kv.find('=');
    std::string name = eq == std::string::npos ? kv : kv.substr(0, eq);
    if (!env.count(name)) order.push_back(name);
    env[name] = kv;
  }
  for (const auto& name : o.unset_env) env.erase(name);
  for (const auto& kv : o.env) {
    size_t eq = kv.find('=');
    std::string name = eq == std::string::npos ? kv : kv.substr(0, eq);
    if (!env.count(name)) order.push_back(name);
    env[name] = kv;
  }
  std::vector<std::string> out;
  for (const auto& name : order) {
    auto it = env.find(name);
    if (it != env.end()) {
      out.push_back(it->second);
      env.erase(it);
    }
  }
  return out;
}

void set_nonblock(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool make_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

// Writes to the child's standard input. A child that exits without reading
// closes the pipe; the write then fails with EPIPE and raises SIGPIPE on this
// thread, which would end the whole application. SIGPIPE is blocked around
// the write and a signal it raised is taken back before unblocking.
ssize_t write_without_sigpipe(int fd, const char* data, size_t len) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t w = write(fd, data, len);
  const int e = errno;
  if (w < 0 && e == EPIPE && !was_pending) {
    const struct timespec zero = {0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return w;
}

thread_local const std::atomic<bool>* t_cancel = nullptr;

}  // namespace

ToolCancelScope::ToolCancelScope(const std::atomic<bool>* flag) : outer_(t_cancel) { t_cancel = flag; }
ToolCancelScope::~ToolCancelScope() { t_cancel = outer_; }

std::optional<std::string> find_on_path(const std::string& program, const std::string& search_path) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    if (is_executable_file(program)) return program;
    return std::nullopt;
  }
  std::string path = search_path;
  if (path.empty()) {
    const char* p = std::getenv("PATH");
    path = p ? p : "/usr/local/bin:/usr/bin:/bin";
  }
  for (const auto& dir : split(path, ":")) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

namespace {

// A started child: the parent's ends of its pipes (-1 when not open) and
// what is known of its end.
struct Child {
  pid_t pid = -1;
  // Tells when the child ends, so its last moments are not waited out in
  // whole polling periods. -1 where the kernel has no process descriptors.
  int pid_fd = -1;
  int out = -1;  // its standard output
  int err = -1;  // its standard error
  int in = -1;   // its standard input, while there is input left to write
  bool exited = false;
  bool reaped = false;
  int status = 0;
};

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Spawns the program in a process group of its own, its standard streams on
// fresh pipes (or /dev/null); on failure sets r.start_error and returns
// nothing, every descriptor closed.
std::optional<Child> start_child(const std::string& exe, const std::string& program,
                                 const std::vector<std::string>& args, const ToolOptions& o, ToolRun& r) {
  const bool capture = o.capture;
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {out_pipe, err_pipe, in_pipe})
      for (int i = 0; i < 2; ++i) close_fd(p[i]);
  };
  if (capture && (!make_pipe(out_pipe) || !make_pipe(err_pipe))) {
    r.start_error = os_error_text(errno);
    close_all();
    return std::nullopt;
  }
  if (o.input && !make_pipe(in_pipe)) {
    r.start_error = os_error_text(errno);
    close_all();
    return std::nullopt;
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (o.input) {
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  if (capture) {
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&attr, flags);
  posix_spawnattr_setpgroup(&attr, 0);  // its own process group
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr, &empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<std::string> argv_s;
  argv_s.push_back(program);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = build_env(o);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  Child c;
  int rc = posix_spawn(&c.pid, exe.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    r.start_error = os_error_text(rc);
    close_all();
    return std::nullopt;
  }
  r.started = true;
  c.pid_fd = static_cast<int>(syscall(SYS_pidfd_open, c.pid, 0));

  // The child's ends are its own now; the parent keeps the others.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(in_pipe[0]);
  c.out = out_pipe[0];
  c.err = err_pipe[0];
  c.in = in_pipe[1];
  if (c.in >= 0) {
    set_nonblock(c.in);
    if (o.input->empty()) close_fd(c.in);
  }
  if (c.out >= 0) set_nonblock(c.out);
  if (c.err >= 0) set_nonblock(c.err);
  return c;
}

// Reads both output streams and writes the input until the child has ended
// and closed its pipes, or the run ends early: the time limit passed
// (r.timed_out), its work was cancelled (r.cancelled), a stream passed the
// cap (r.output_capped), or what the child left running held the pipes past
// the grace (r.lingered, its group killed).
void read_child(Child& c, const ToolOptions& o, const std::atomic<bool>* cancel, ToolRun& r) {
  const std::string_view input = o.input ? std::string_view(*o.input) : std::string_view();
  size_t input_off = 0;
  // The limit is measured on the process clock (base::now), so tests can
  // pass it with a fake clock; the 100 ms polls themselves are real waits.
  const Monotonic start = base::now();
  auto limit_passed = [&] { return base::now() - start >= o.timeout; };
  // Read at least once per 100 ms poll, so a cancel ends the run soon.
  auto cancel_asked = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
  std::optional<Monotonic> exited_at;  // the child was seen gone while its pipes stayed open
  char buf[65536];

  auto reap_nowait = [&] {
    if (c.exited) return;
    pid_t w = waitpid(c.pid, &c.status, WNOHANG);
    if (w == c.pid) c.exited = c.reaped = true;
  };

  while (true) {
    struct pollfd fds[3];
    int n = 0;
    int idx_out = -1, idx_err = -1, idx_in = -1;
    if (c.out >= 0) idx_out = n, fds[n++] = {c.out, POLLIN, 0};
    if (c.err >= 0) idx_err = n, fds[n++] = {c.err, POLLIN, 0};
    if (c.in >= 0) idx_in = n, fds[n++] = {c.in, POLLOUT, 0};
    if (n == 0) {
      // Nothing left to read: wait for the exit, polling for the limit.
      reap_nowait();
      if (c.exited) return;
      if (cancel_asked()) {
        r.cancelled = true;
        return;
      }
      if (limit_passed()) {
        r.timed_out = true;
        return;
      }
      wait_for_exit(c.pid_fd, std::chrono::milliseconds(100));
      continue;
    }
    int pr = poll(fds, n, 100);
    if (pr < 0 && errno != EINTR) return;
    // Reads what is there, up to the cap; a stream past the cap ends the run.
    auto drain = [&](int& fd, int idx, std::string& sink) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
          const size_t room = sink.size() < o.max_output ? o.max_output - sink.size() : 0;
          sink.append(buf, std::min(room, static_cast<size_t>(got)));
          if (static_cast<size_t>(got) > room) {
            r.output_capped = true;
            break;
          }
          continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) close_fd(fd);
        break;
      }
    };
    if (pr > 0) {
      drain(c.out, idx_out, r.out);
      if (!r.output_capped) drain(c.err, idx_err, r.err);
      if (r.output_capped) return;
      if (idx_in >= 0 && (fds[idx_in].revents & (POLLOUT | POLLERR | POLLHUP))) {
        ssize_t w = write_without_sigpipe(c.in, input.data() + input_off, input.size() - input_off);
        if (w > 0) input_off += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR) input_off = input.size();
        if (input_off >= input.size()) close_fd(c.in);
      }
    }
    reap_nowait();
    if (c.exited && !exited_at) exited_at = base::now();
    if (cancel_asked()) {  // what it left running goes too
      r.cancelled = true;
      return;
    }
    if (limit_passed() && !c.exited) {
      r.timed_out = true;
      return;
    }
    if (exited_at && (limit_passed() || base::now() - *exited_at >= kToolLeftoverGrace)) {
      // The child ended, but something it started still holds the pipes
      // open: end the rest of its group and stop reading, or the limit
      // would not limit.
      kill(-c.pid, SIGKILL);
      r.lingered = true;
      return;
    }
  }
}

// Kills the group of a run that ended early, waits for the child, closes
// every descriptor and reads how it ended.
void reap_child(Child& c, ToolRun& r) {
  if (r.timed_out || r.output_capped || r.cancelled) {
    kill(-c.pid, SIGKILL);
    if (!c.exited) kill(c.pid, SIGKILL);
    while (!c.exited) {
      pid_t w = waitpid(c.pid, &c.status, 0);
      if (w == c.pid) c.exited = c.reaped = true;
      else if (w < 0 && errno != EINTR) c.exited = true;
    }
  } else if (!c.exited) {
    while (true) {
      pid_t w = waitpid(c.pid, &c.status, 0);
      if (w == c.pid) {
        c.exited = c.reaped = true;
        break;
      }
      if (w < 0 && errno != EINTR) break;
    }
  }
  close_fd(c.out);
  close_fd(c.err);
  close_fd(c.in);
  close_fd(c.pid_fd);

  if (r.output_capped) {
    r.exit_code = -1;
    r.signal = c.reaped && WIFSIGNALED(c.status) ? WTERMSIG(c.status) : 0;
  } else if (!r.timed_out && !r.cancelled) {
    // A child whose status could not be collected (someone else reaped it)
    // keeps exit_code -1: an unknown end is never reported as success.
    if (!c.reaped) {
      r.exit_code = -1;
    } else if (WIFEXITED(c.status)) {
      r.exit_code = WEXITSTATUS(c.status);
    } else if (WIFSIGNALED(c.status)) {
      r.signal = WTERMSIG(c.status);
      r.exit_code = -1;
    }
  } else {
    r.exit_code = -1;
    r.signal = SIGKILL;
  }
}

}  // namespace

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const ToolOptions& o) {
  ToolRun r;
  std::optional<std::string> exe = find_on_path(program, o.search_path.value_or(""));
  if (!exe) {
    r.start_error = os_error_text(ENOENT);
    return r;
  }
  std::optional<Child> child = start_child(*exe, program, args, o, r);
  if (!child) return r;
  read_child(*child, o, o.cancel ? o.cancel : t_cancel, r);
  reap_child(*child, r);
  return r;
}

}  // namespace base
