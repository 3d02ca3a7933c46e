/*
 * Handles autostart, the single running instance and the opening of links on a Linux desktop. The
 * autostart functions share one entry file, which is read anew on each question. For the single
 * instance, runtime_dir gives a private folder, a file lock there decides who is first, and the
 * first one listens on a socket beside it. A later launch sends one JSON line with notify_primary,
 * which the first reads with accept_second_launch. The lock alone decides and the socket only
 * carries messages, so the lock must be held before the socket file is touched.
 */
#include "platform/linux/desktop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/tool_runner.h"

namespace platform::linux_os {

namespace {

std::string os_error(int e) { return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")"; }

base::Result<std::string> config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as the XDG rules ask, and HOME is used instead.
  if (xdg && xdg[0] == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return base::err("Could not find HOME directory");
  return base::join(home, ".config");
}

// A string value by the desktop entry rules: line breaks, tabs and
// backslashes take their escapes (raw, a line break would end the line and
// start a key of its own), and a blank at either end is written \s, as
// some readers trim the value.
std::string string_escape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == ' ' && (i == 0 || i + 1 == value.size())) out += "\\s";
    else out.push_back(c);
  }
  return out;
}

// One Exec argument by the desktop entry rules: quoted, with '"', '`', '$'
// and the backslash escaped by a backslash and '%' doubled, then written as
// a string value (readers undo the string escapes before the quoting).
std::string exec_quote(const std::string& arg) {
  // The argument /a$b is first quoted as "/a\$b", and string_escape then doubles the backslash, so
  // the file holds "/a\\$b". Because the quotes are in place before string_escape runs, a blank at
  // either end of the argument is not at the end of the value and stays a blank.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    // A single percent sign would start a field code, which the desktop replaces or removes.
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  return string_escape(quoted + "\"");
}

// An existing folder is accepted only after the checks below, since under /tmp another user could
// have created the name first. lstat makes a link fail the folder test. The mode test refuses any
// right for group or others: 0750 & 077 is 050, while 0700 gives 0.
base::Status make_private_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return base::err(os_error(errno));
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return base::err(os_error(errno));
  if (!S_ISDIR(st.st_mode)) return base::err("runtime folder " + path + " is not a folder");
  if (st.st_uid != geteuid()) return base::err("runtime folder " + path + " belongs to another user");
  if ((st.st_mode & 077) != 0) return base::err("runtime folder " + path + " is open to other users");
  return base::Status::success();
}

bool write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // send may take only part of the text, so the loop continues from done. MSG_NOSIGNAL makes a
    // closed peer an error here instead of a SIGPIPE, which would end the process by default.
    ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

base::Result<std::string> autostart_entry_path() {
  auto c = config_home();
  if (!c) return base::err(c.error());
  return base::join(base::join(*c, "autostart"), "com.tolva.app.desktop");
}

// The program appears in two forms: Exec is a command line and needs argument quoting, while
// TryExec is a plain string value and must not have it.
std::string autostart_entry_text(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Tolva\n"
         "Comment=Reclaim disk space from AI, developer, and system caches\n"
         "Exec=" + exec_quote(program) + " --hidden\n"
         // Desktops skip the entry once the program is gone (uninstalled).
         "TryExec=" + string_escape(program) + "\n"
         "Icon=com.tolva.app\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool autostart_entry_turned_off(std::string_view text) {
  bool in_main_group = false;
  for (const std::string& raw : base::split_lines(text)) {
    std::string line = base::trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Each group header sets this anew, so a key under another group, such as a desktop action,
      // has no effect.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!in_main_group || eq == std::string::npos) continue;
    std::string key = base::trim(std::string_view(line).substr(0, eq));
    std::string value = base::trim(std::string_view(line).substr(eq + 1));
    // Either key is enough: Hidden=true makes desktops treat the entry as deleted, and the GNOME
    // key switches it off while the file stays.
    if (key == "Hidden" && value == "true") return true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
  }
  return false;
}

namespace {

enum class EntryState { missing, other, on, turned_off };

// What the autostart folder holds under our name. Only a regular file is
// ours to read or replace (a link or a folder reads as not enabled).
base::Result<EntryState> entry_state() {
  auto p = autostart_entry_path();
  if (!p) return base::err(p.error());
  struct stat st;
  if (lstat(p->c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryState::missing;
    return base::err(os_error(errno));
  }
  if (!S_ISREG(st.st_mode)) return EntryState::other;
  auto text = base::read_regular_file(*p, 64 * 1024);
  if (!text) return base::err(text.error());
  return autostart_entry_turned_off(*text) ? EntryState::turned_off : EntryState::on;
}

}  // namespace

base::Result<bool> autostart_is_enabled() {
  auto state = entry_state();
  if (!state) return base::err(state.error());
  return *state == EntryState::on;
}

// Kept apart from not being enabled: a missing file, a link or a folder gives false in both
// functions, and only a readable entry with a switched-off key gives true here.
base::Result<bool> autostart_turned_off_by_user() {
  auto state = entry_state();
  if (!state) return base::err(state.error());
  return *state == EntryState::turned_off;
}

// Writes the whole entry anew, which also removes a key that had turned it off. A caller that
// wants to respect that choice has to ask autostart_turned_off_by_user first.
base::Status autostart_enable(const std::string& program) {
  auto p = autostart_entry_path();
  if (!p) return base::err(p.error());
  if (auto s = base::make_dirs(base::parent(*p), 0755); !s) return s;
  // O_NOFOLLOW makes the open fail on a link in this place, so O_TRUNC cannot empty a file
  // elsewhere.
  int fd = open(p->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return base::err(os_error(errno));
  std::string text = autostart_entry_text(program);
  bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  // Saved at once, because close may change errno.
  int e = errno;
  close(fd);
  if (!ok) return base::err(os_error(e));
  return base::Status::success();
}

base::Status autostart_disable() {
  auto p = autostart_entry_path();
  if (!p) return base::err(p.error());
  // An entry that is already gone counts as success, so disabling twice does no harm.
  if (unlink(p->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return base::err(os_error(errno));
  return base::Status::success();
}

base::Result<std::string> runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  struct stat st;
  if (xdg && xdg[0] == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) {
    dir = base::join(xdg, "tolva");
  } else {
    // The user id keeps users apart in the shared /tmp. Launches of one user must arrive at the
    // same folder, or they would not meet at the same lock.
    dir = "/tmp/tolva-" + std::to_string(geteuid());
  }
  if (auto s = make_private_dir(dir); !s) return base::err(s.error());
  return dir;
}

base::Result<InstanceLock> acquire_instance_lock(const std::string& dir) {
  InstanceLock l;
  l.socket_path = base::join(dir, "instance.sock");
  // sun_path must also hold the closing zero byte, hence >=: with its 108 bytes on Linux, 107
  // characters is the longest path. The memcpy calls here and in notify_primary rely on this
  // limit.
  if (l.socket_path.size() >= sizeof(sockaddr_un{}.sun_path)) return base::err("runtime folder path too long");
  std::string lock_path = base::join(dir, "instance.lock");
  l.lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (l.lock_fd < 0) return base::err(os_error(errno));
  // The kernel drops the lock when the process ends, even by a crash, so a leftover lock file
  // blocks nobody. LOCK_NB lets a later launch learn at once that it is not the first, and
  // O_CLOEXEC keeps started programs from holding the lock on.
  if (flock(l.lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return base::err(os_error(errno));
    // Being second is a result, not an error. The socket path is already set, which is what
    // notify_primary needs.
    l.primary = false;
    return l;
  }
  l.primary = true;
  // bind would fail on an existing file. Removing it is right only with the lock held, or the
  // socket of a running instance would vanish.
  unlink(l.socket_path.c_str());  // a stale socket of an instance that ended
  l.listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l.listen_fd < 0) return base::err(os_error(errno));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, l.socket_path.c_str(), l.socket_path.size() + 1);
  if (bind(l.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(l.listen_fd, 8) != 0) {
    int e = errno;
    close(l.listen_fd);
    l.listen_fd = -1;
    return base::err(os_error(e));
  }
  return l;
}

base::Status notify_primary(const InstanceLock& lock, const SecondLaunch& launch) {
  base::Json msg = base::Json::object();
  base::Json a = base::Json::array();
  for (const auto& s : launch.args) a.push_back(base::text(s));
  msg["args"] = a;
  msg["cwd"] = base::text(launch.cwd);
  if (!launch.activation_token.empty()) msg["activationToken"] = base::text(launch.activation_token);
  // The newline marks the end of the message: accept_second_launch stops reading at the first one.
  std::string line = base::dump_json(msg) + "\n";
  std::string last_error = "no running instance answered";
  // 50 attempts with a pause of 100 ms each make about 5 seconds. A connection that breaks while
  // sending is tried again with a new socket, but failing to create a socket ends the call at
  // once.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::err(os_error(errno));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, lock.socket_path.c_str(), lock.socket_path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      bool ok = write_all(fd, line);
      close(fd);
      if (ok) return base::Status::success();
      last_error = "the running instance closed the connection";
    } else {
      last_error = os_error(errno);
      close(fd);
    }
    // The first instance holds the lock but may not listen yet.
    base::sleep_for(std::chrono::milliseconds(100));
  }
  return base::err(last_error);
}

base::Result<SecondLaunch> accept_second_launch(int listen_fd) {
  int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return base::err(os_error(errno));
  ucred cred{};
  socklen_t len = sizeof cred;
  // The user id comes from the kernel, not from the message. Any other user is refused, including
  // root when this process does not run as root.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
    close(fd);
    return base::err("a launch of another user was refused");
  }
  // Each recv waits at most two seconds, so a peer that connects and stays silent cannot hold the
  // caller forever.
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string data;
  char buf[4096];
  // Reading ends at a newline, a closed connection, an error or timeout, or once 1 MiB has
  // arrived. The size is tested before each read, so the data may pass that mark by less than one
  // buffer.
  while (data.size() < 1 << 20) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, size_t(n));
    if (data.find('\n') != std::string::npos) break;
  }
  close(fd);
  // From here on no error is returned: a field that is missing or of the wrong type stays empty,
  // and a message that does not parse gives an empty launch.
  SecondLaunch out;
  // One level of arguments is all a launch sends.
  base::Json msg = base::parse_json_bounded(data.substr(0, data.find('\n')), 4);
  // Whatever it says, a later launch counts: its content is ignored anyway.
  if (msg.is_object()) {
    if (msg.contains("args") && msg["args"].is_array())
      for (const auto& a : msg["args"])
        if (a.is_string()) out.args.push_back(a.get<std::string>());
    if (msg.contains("cwd") && msg["cwd"].is_string()) out.cwd = msg["cwd"].get<std::string>();
    if (msg.contains("activationToken") && msg["activationToken"].is_string())
      out.activation_token = msg["activationToken"].get<std::string>();
  }
  return out;
}

std::string activation_token_from_environment() {
  // The Wayland activation token is preferred to the older startup id, and an empty variable
  // counts as unset.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "";
}

// Returns only when xdg-open has ended or the time limit is reached, so it must not run on a
// thread that has to stay responsive.
base::Status open_with_default_handler(const std::string& url) {
  base::ToolOptions opt;
  opt.capture = false;
  // Some openers run the browser in the foreground: it is never ended under
  // the user (this waits on its own thread).
  opt.timeout = std::chrono::hours(24);
  auto r = base::run_tool("xdg-open", {url}, opt);
  if (!r.started) return base::err(r.start_error);
  if (r.exit_code != 0) return base::err("xdg-open failed with status " + std::to_string(r.exit_code));
  return base::Status::success();
}

}  // namespace platform::linux_os
