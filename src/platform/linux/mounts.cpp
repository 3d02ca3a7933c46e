// The mount table as the kernel gives it (/proc/self/mountinfo), the top
// folder of a listed mount opened so that no link can stand in for it, and
// what tells one mounting of a file system from another.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

#include "base/atomic_file.h"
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

// File systems reached over a network: not "local", as a volume must be.
constexpr const char* kNetworkTypes[] = {"nfs",  "nfs4",      "cifs",       "smb3",  "smbfs",
                                         "ncpfs", "afs",      "ceph",       "glusterfs", "lustre",
                                         "davfs", "fuse.sshfs", "fuse.davfs2"};

bool is_network(const std::string& fs_type) {
  return std::find(std::begin(kNetworkTypes), std::end(kNetworkTypes), fs_type) != std::end(kNetworkTypes);
}

// Whether what the mount shows comes from somewhere the table does not
// name: a FUSE file system's program may show any folder (bindfs shows one
// of this machine's under another device); so may a network share or a
// virtual machine's share. A FUSE file system of a block device (fuseblk:
// ntfs-3g, exfat-fuse) is a program's view too: it names a device, but
// nothing shows that what it serves is that device's content rather than a
// folder of this machine (root can mount any program so).

// File systems whose names are found whatever their letters' case: FAT and
// exFAT sticks and cards. (exfat-fuse mounts as fuseblk, a program's view,
// on which nothing is cleaned while the Keep List has entries.)
bool folds_case(const std::string& fs_type) {
  return fs_type == "vfat" || fs_type == "msdos" || fs_type == "exfat";
}

bool is_opaque(const std::string& fs_type) {
  return fs_type == "fuse" || fs_type == "fuseblk" || base::starts_with(fs_type, "fuse.") || is_network(fs_type) ||
         fs_type == "9p" || fs_type == "virtiofs";
}

// An overlay's folders from its options (each already split at ",", whose
// own commas the table escapes): upperdir, then lowerdir's folders split at
// ":" (overlay's own "\:" and "\," escapes undone), then each lowerdir+
// and datadir+.
std::vector<std::string> overlay_layers(const std::string& options) {
  auto unescape_layer = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) ++i;
      out.push_back(s[i]);
    }
    return out;
  };
  std::vector<std::string> upper, lower;
  for (const std::string& raw : base::split(options, ",")) {
    const std::string o = unescape_mount_field(raw);
    const size_t eq = o.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = o.substr(0, eq), value = o.substr(eq + 1);
    if (value.empty()) continue;
    if (key == "upperdir") {
      upper.push_back(unescape_layer(value));
    } else if (key == "lowerdir") {
      std::string part;
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
          part.push_back(value[i]);
          part.push_back(value[++i]);
        } else if (value[i] == ':') {
          if (!part.empty()) lower.push_back(unescape_layer(part));
          part.clear();
        } else {
          part.push_back(value[i]);
        }
      }
      if (!part.empty()) lower.push_back(unescape_layer(part));
    } else if (key == "lowerdir+" || key == "datadir+") {
      lower.push_back(value);
    }
  }
  upper.insert(upper.end(), lower.begin(), lower.end());
  return upper;
}

// "major:minor" as a device number; nothing when malformed.
std::optional<uint64_t> device_of(const std::string& field) {
  const size_t colon = field.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == field.size() ||
      field.find_first_not_of("0123456789:") != std::string::npos || field.find(':', colon + 1) != std::string::npos)
    return std::nullopt;
  try {
    return static_cast<uint64_t>(makedev(std::stoul(field.substr(0, colon)), std::stoul(field.substr(colon + 1))));
  } catch (...) {
    return std::nullopt;
  }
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
    auto device = device_of(fields[2]);
    if (!device) continue;
    m.device = *device;
    m.root = unescape_mount_field(fields[3]);
    m.point = unescape_mount_field(fields[4]);
    m.fs_type = unescape_mount_field(fields[dash + 1]);
    if (dash + 2 < fields.size()) m.source = unescape_mount_field(fields[dash + 2]);
    const std::string super = dash + 3 < fields.size() ? fields[dash + 3] : "";
    m.read_only = has_option(fields[5], "ro") || has_option(super, "ro");
    if (m.fs_type == "overlay") m.layers = overlay_layers(super);
    m.opaque = is_opaque(m.fs_type);
    m.folds_case = folds_case(m.fs_type);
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
    if (m.read_only || is_network(m.fs_type)) continue;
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

namespace platform::linux_os {

namespace {

// Newer kernels than the headers may know: a mount id never handed out
// again until the next boot.
constexpr unsigned kMountIdUnique = 0x00004000U;

std::string boot_id() {
  static const std::string id = [] {
    auto bytes = base::read_regular_file("/proc/sys/kernel/random/boot_id", 256);
    return bytes ? base::trim(*bytes) : std::string();
  }();
  return id;
}

// The name udev gives the block device `device` under /dev/disk/by-uuid
// (a FAT or exFAT file system's serial), or "".
std::string uuid_of(dev_t device) {
  if (::major(device) == 0) return "";
  base::Fd dir(::open("/dev/disk/by-uuid", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return "";
  std::string found;
  alignas(struct dirent64) char buf[8192];
  (void)base::for_each_entry(dir.get(), buf, sizeof buf, [&](const char* name, unsigned char) {
    struct stat st;
    if (found.empty() && name[0] != '.' && ::fstatat(dir.get(), name, &st, 0) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev == device)
      found = name;
  });
  return found;
}

}  // namespace

std::string mounting_identity(int top_fd) {
  struct stat st;
  struct statfs fs;
  if (::fstat(top_fd, &st) != 0 || ::fstatfs(top_fd, &fs) != 0) return "";
  std::string out;
  struct statx sx;
  const bool unique = ::statx(top_fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kMountIdUnique, &sx) == 0 &&
                      (sx.stx_mask & kMountIdUnique) && !boot_id().empty();
  if (unique) out = "mount " + boot_id() + " " + std::to_string(sx.stx_mnt_id) + "; ";
  unsigned fsid[2];
  static_assert(sizeof fsid == sizeof fs.f_fsid);
  std::memcpy(fsid, &fs.f_fsid, sizeof fsid);
  out += "device " + std::to_string(::major(st.st_dev)) + ":" + std::to_string(::minor(st.st_dev)) + " top " +
         std::to_string(st.st_ino) + " type " + std::to_string(static_cast<unsigned long>(fs.f_type)) + " fsid " +
         std::to_string(fsid[0]) + ":" + std::to_string(fsid[1]);
  // Without a mount id of its own, a FAT stick put in another's place at
  // the same device tells itself apart by its serial only.
  if (!unique)
    if (std::string uuid = uuid_of(st.st_dev); !uuid.empty()) out += " uuid " + base::lossy_utf8(uuid);
  return out;
}

}  // namespace platform::linux_os
