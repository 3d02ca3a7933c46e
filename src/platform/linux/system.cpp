/*
 * Describes the machine from the environment, the os-release files and the kernel: where a tool is
 * installed, which path stands for the home disk, and what the system is called. No state is kept
 * between calls. The system's name is built by fallback, an empty string from one source leading
 * to the next, so it never ends up empty.
 */
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "base/atomic_file.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "platform/linux/linux.h"

namespace platform::linux_os {

namespace {

constexpr size_t kMaxName = 100;

// The start of a small system file; empty when it cannot be read.
std::string read_head(const char* path) {
  auto r = base::read_regular_file_start(path, 64 * 1024);
  return r.ok() ? std::move(r.value()) : std::string();
}

}  // namespace

// A name with a slash is refused, being a path already. With PATH "bin::/usr/bin:/bin", the search
// covers "/usr/bin:/bin".
std::optional<std::string> find_installed_tool(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  // A relative folder (or an empty entry, the current folder) would make
  // the tool depend on where the program happens to run.
  std::string absolute;
  for (const std::string& dir : base::split(path, ":")) {
    if (dir.empty() || dir[0] != '/') continue;
    absolute += (absolute.empty() ? "" : ":") + dir;
  }
  if (absolute.empty()) return std::nullopt;
  return base::find_on_path(name, absolute);
}

std::string home_disk() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

// The first PRETTY_NAME line decides, even when its value is then rejected.
std::string pretty_name_of(const std::string& os_release) {
  for (const std::string& line : base::split_lines(os_release)) {
    if (!base::starts_with(line, "PRETTY_NAME=")) continue;
    std::string_view v(line);
    v.remove_prefix(12);
    std::string out;
    char quote = 0;
    if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
      quote = v[0];
      v.remove_prefix(1);
    }
    for (size_t i = 0; i < v.size(); ++i) {
      char c = v[i];
      if (quote && c == quote) break;
      // A backslash escapes only inside double quotes: "A \"B\"" gives A "B". Elsewhere it is kept
      // as written.
      if (quote == '"' && c == '\\' && i + 1 < v.size()) c = v[++i];
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
      out += c;
    }
    out = base::trim(out);
    // An overlong or malformed name is dropped whole, not cut, which sends system_name() to its
    // next source.
    if (out.size() > kMaxName || !base::is_valid_utf8(out)) return "";
    return out;
  }
  return "";
}

std::string system_name() {
  std::string name = pretty_name_of(read_head("/etc/os-release"));
  if (name.empty()) name = pretty_name_of(read_head("/usr/lib/os-release"));
  if (name.empty()) name = "Linux";
  struct utsname u {};
  if (::uname(&u) == 0) {
    std::string release = base::lossy_utf8(u.release);
    if (!release.empty()) name += ", Linux " + release;
  }
  return name;
}

}  // namespace platform::linux_os
