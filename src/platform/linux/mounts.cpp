// The mount table as the kernel gives it (/proc/self/mountinfo), and the
// top folder of a listed mount opened so that no link can stand in for it.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "base/descriptors.h"
#include "base/paths.h"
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

namespace {

// File systems reached over a network: not "local", as a volume must be.
constexpr const char* kNetworkTypes[] = {"nfs",  "nfs4",      "cifs",       "smb3",  "smbfs",
                                         "ncpfs", "afs",      "ceph",       "glusterfs", "lustre",
                                         "davfs", "fuse.sshfs", "fuse.davfs2"};

// The user's account name, from the account database (not the environment).
std::string user_name() {
  struct passwd pw, *found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return "";
  return found->pw_name;
}

// "FOLDER/NAME" with NAME one plain name: not empty, ".", "..", and no "/".
bool one_name_below(const std::string& point, const std::string& folder) {
  if (!base::strictly_under(point, folder)) return false;
  const std::string name = point.substr(folder.size() + 1);
  return name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::vector<MountEntry> drive_mounts(const std::vector<MountEntry>& table, const std::string& user) {
  std::vector<MountEntry> out;
  if (user.empty() || user == "." || user == ".." || user.find('/') != std::string::npos) return out;
  for (const auto& m : table) {
    if (!one_name_below(m.point, "/media/" + user) && !one_name_below(m.point, "/run/media/" + user)) continue;
    if (m.read_only || std::find(std::begin(kNetworkTypes), std::end(kNetworkTypes), m.fs_type) != std::end(kNetworkTypes))
      continue;
    // A mount point mounted over again is one drive: the one seen there.
    auto same = std::find_if(out.begin(), out.end(), [&](const MountEntry& e) { return e.point == m.point; });
    if (same != out.end()) out.erase(same);
    out.push_back(m);
  }
  return out;
}

std::vector<MountEntry> drive_mounts() { return drive_mounts(mount_table(), user_name()); }

std::vector<std::string> drive_roots() {
  std::vector<std::string> out;
  for (auto& m : drive_mounts()) out.push_back(std::move(m.point));
  return out;
}

}  // namespace platform::linux_os
