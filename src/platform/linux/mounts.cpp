// The mount table as the kernel gives it (/proc/self/mountinfo), and the
// top folder of a listed mount opened so that no link can stand in for it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/remove.h"
#include "base/text.h"
#include "platform/linux/linux.h"

namespace platform::linux_os {

namespace {

// Octal escapes of /proc/self/mountinfo ("\040" for a space) undone.
std::string unescape_mount_field(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s.find_first_not_of("01234567", i + 1) >= i + 4) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8)));
      i += 3;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

bool has_option(const std::string& options, const std::string& name) {
  for (const std::string& o : base::split(options, ","))
    if (o == name) return true;
  return false;
}

}  // namespace

std::vector<MountEntry> parse_mount_table(const std::string& text) {
  std::vector<MountEntry> out;
  for (const std::string& line : base::split_lines(text)) {
    const auto fields = base::split(line, " ");
    if (fields.size() < 10) continue;
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 1 >= fields.size()) continue;
    MountEntry m;
    try {
      m.id = std::stoull(fields[0]);
    } catch (...) {
      continue;
    }
    m.point = unescape_mount_field(fields[4]);
    m.fs_type = unescape_mount_field(fields[dash + 1]);
    m.read_only = has_option(fields[5], "ro") || (dash + 3 < fields.size() && has_option(fields[dash + 3], "ro"));
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<MountEntry> mount_table() {
  std::ifstream in("/proc/self/mountinfo");
  std::string text, line;
  while (std::getline(in, line)) text += line + "\n";
  return parse_mount_table(text);
}

base::Fd open_mount_top(const MountEntry& m) {
  base::Fd top(::open(m.point.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top.valid() || base::mount_of(top.get()) != m.id) return base::Fd();
  // Its own mount's top folder, not a folder somewhere inside it.
  base::Fd up(::openat(top.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!up.valid() || base::mount_of(up.get()) == m.id) return base::Fd();
  return top;
}

}  // namespace platform::linux_os
