/*
 * Sets up throwaway surroundings for tests and puts the process-wide state back afterwards:
 * platform services and removal hooks, mount namespaces, chattr marks and the descriptor limit.
 * The fixture types do their undoing in destructors, from lists filled as each step succeeds, so a
 * half-finished setup undoes what it recorded. The mount methods of OwnMounts start by testing the
 * flag its constructor set. The forked helpers need no such lists, since a change of user or
 * namespace ends with the child and a string comes back through a pipe.
 */
#include "support/clean_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/prescan.h"
#include "base/atomic_file.h"
#include "base/tool_runner.h"
#include "platform/platform.h"
#include "base/descriptors.h"
#include "base/remove.h"
#include "base/text.h"

namespace clean_support {

CleanWorld::CleanWorld() {
  rec = platform::headless::install();
  app.prescan = std::make_shared<prescan::PrescanState>();
}

CleanWorld::~CleanWorld() {
  // This body runs before the members are destroyed, so the global services are reset while rec
  // and home still exist.
  platform::services() = platform::default_services();
  base::remove_hooks() = {};
}

std::string CleanWorld::trash_files() const { return home.path(".local/share/Trash/files"); }
std::string CleanWorld::trash_info() const { return home.path(".local/share/Trash/info"); }

// Depth-first walk that fills one shared map. A folder that cannot be opened adds nothing below
// itself, though its own "dir" entry is already there when it was reached from its parent.
static void walk(const std::string& dir, const std::string& rel, std::map<std::string, std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* de = readdir(d)) {
    std::string n = de->d_name;
    if (n == "." || n == "..") continue;
    // full is used for system calls and r as the key: file "b" in subfolder "a" is stored as
    // "a/b", whatever the starting folder.
    std::string full = dir + "/" + n, r = rel.empty() ? n : rel + "/" + n;
    struct stat st;
    // lstat describes a link itself, so a link to a folder is recorded as a link and cannot lead
    // the walk into a loop.
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char buf[4096];
      ssize_t len = readlink(full.c_str(), buf, sizeof buf);
      out[r] = "link:" + std::string(buf, len > 0 ? static_cast<size_t>(len) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      out[r] = "dir";
      walk(full, r, out);
    } else {
      out[r] = "file:" + support::read_text(full);
    }
  }
  closedir(d);
}

// The map is ordered by path, so two snapshots compare equal whatever order readdir returned. A
// missing folder gives an empty map.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  walk(dir, "", out);
  return out;
}

namespace {

// Runs `body` in a forked child once `enter` succeeded there; returns what
// it wrote to its string (empty when `enter` failed).
std::string run_forked(const std::function<bool()>& enter, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out;
    if (enter()) out = body();
    size_t off = 0;
    // A pipe may take less than it is offered, so writing resumes at off until all of out is gone.
    while (off < out.size()) {
      ssize_t w = write(fds[1], out.data() + off, out.size() - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
    // would otherwise run or print twice.
    _exit(0);
  }
  // The parent must drop its own write end, or read would never report the end of the data.
  close(fds[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Reaping comes after reading: a child with more output than the pipe holds would block in write
  // while the parent waited for it.
  waitpid(pid, &status, 0);
  return got;
}

}  // namespace

std::string run_as_nobody(const std::function<std::string()>& body) {
  // The group goes first, because once setuid has given up root the process may no longer change
  // its group.
  return run_forked([] { return setgid(65534) == 0 && setuid(65534) == 0; }, body);
}

std::string run_with_own_mounts(const std::function<std::string()>& body) {
  return run_forked(
      [] { return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0; },
      body);
}

OwnMounts::OwnMounts() {
  // Opened before unshare, since afterwards this path names the new namespace and the way back
  // would be lost.
  old_ns_ = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  // A new namespace inherits shared propagation, so without the recursive MS_PRIVATE later mounts
  // could still spread to the machine's namespace.
  ok_ = old_ns_ >= 0 && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

OwnMounts::~OwnMounts() {
  // Reverse order takes a mount made inside another one first. MNT_DETACH lets even a busy mount
  // leave the tree at once.
  for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  base::ToolOptions options;
  options.search_path = "/usr/sbin:/sbin:/usr/bin:/bin";
  // A device still held by its mount goes once that lets go of it.
  for (const auto& loop : loops_) (void)base::run_tool("losetup", {"--detach", loop}, options);
  // Tests the descriptor and not ok_, so the process also returns when unshare worked but the
  // private remount failed.
  if (old_ns_ >= 0) {
    (void)setns(old_ns_, CLONE_NEWNS);
    close(old_ns_);
  }
}

bool OwnMounts::tmpfs(const std::string& dir, const char* size) {
  if (!ok_ || !base::make_dirs(dir, 0755).ok() || !mount_tmpfs(dir, size)) return false;
  // Recorded only after the mount succeeded, so the destructor does not unmount a folder this
  // fixture never covered.
  mounted_.push_back(dir);
  return true;
}

bool OwnMounts::bind(const std::string& from, const std::string& dir) {
  // Without MS_REC only the one mount holding `from` is shown; other mounts below it do not appear
  // at `dir`.
  if (!ok_ || !base::make_dirs(dir, 0755).ok() || mount(from.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return false;
  mounted_.push_back(dir);
  return true;
}

bool OwnMounts::bindfs(const std::string& from, const std::string& dir) {
  if (!ok_ || ::access("/dev/fuse", R_OK | W_OK) != 0 || !base::make_dirs(dir, 0755).ok()) return false;
  base::ToolOptions options;
  options.search_path = "/usr/bin:/bin";
  if (!base::run_tool("bindfs", {"--no-allow-other", from, dir}, options).success()) return false;
  mounted_.push_back(dir);
  return true;
}

bool OwnMounts::bindfs_as_a_drive(const std::string& from, const std::string& dir, const std::string& image) {
  if (!ok_ || ::access("/dev/fuse", R_OK | W_OK) != 0 || from.find(',') == std::string::npos ||
      !base::make_dirs(dir, 0755).ok())
    return false;
  base::Fd file(::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  // ftruncate gives the image 1 MiB (1 << 20 bytes) without writing data, so the loop device has a
  // size.
  if (!file.valid() || ::ftruncate(file.get(), 1 << 20) != 0) return false;
  base::ToolOptions options;
  options.search_path = "/usr/sbin:/sbin:/usr/bin:/bin";
  const base::ToolRun loop = base::run_tool("losetup", {"--find", "--show", image}, options);
  // losetup prints the device it chose on a line, so "/dev/loop0\n" becomes "/dev/loop0" before it
  // is checked and put into fsname.
  std::string device = loop.out;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  if (!loop.success() || device.rfind("/dev/", 0) != 0) return false;
  // Noted before bindfs runs, so the destructor still releases the device if that mount fails.
  loops_.push_back(device);
  if (!base::run_tool("bindfs", {"--no-allow-other", "-o", "blkdev,fsname=" + device, from, dir}, options).success())
    return false;
  mounted_.push_back(dir);
  return true;
}

bool OwnMounts::overlay(const std::string& lower, const std::string& upper, const std::string& work,
                        const std::string& dir) {
  if (!ok_ || !base::make_dirs(dir, 0755).ok() || !base::make_dirs(upper, 0755).ok() ||
      !base::make_dirs(work, 0755).ok())
    return false;
  // Lower "/a:/b", upper "/u" and work "/w" give "lowerdir=/a:/b,upperdir=/u,workdir=/w". The
  // lower folders must already exist, and the kernel wants upper and work on one file system.
  const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
  if (mount("overlay", dir.c_str(), "overlay", 0, options.c_str()) != 0) return false;
  mounted_.push_back(dir);
  return true;
}

bool OwnMounts::overlay_typed_in(const std::string& typed_in, const std::string& options, const std::string& dir) {
  if (!ok_ || !base::make_dirs(dir, 0755).ok()) return false;
  // Holds the current folder so fchdir can return to it. `dir` should be absolute: it is created
  // before the chdir but mounted after it.
  base::Fd back(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!back.valid() || ::chdir(typed_in.c_str()) != 0) return false;
  // The result is kept, not returned at once, so the working folder is restored even when the
  // mount fails.
  const bool made = mount("overlay", dir.c_str(), "overlay", 0, options.c_str()) == 0;
  if (::fchdir(back.get()) != 0 || !made) return false;
  mounted_.push_back(dir);
  return true;
}

bool OwnMounts::fat(const std::string& image, const std::string& label, const std::string& dir) {
  if (!ok_ || ::access("/dev/loop-control", R_OK | W_OK) != 0 || !base::make_dirs(dir, 0755).ok()) return false;
  base::ToolOptions options;
  options.search_path = "/usr/sbin:/usr/bin:/sbin:/bin";
  if (!base::run_tool("truncate", {"-s", "8M", image}, options).success() ||
      !base::run_tool("mkfs.vfat", {"-n", label, image}, options).success())
    return false;
  base::ToolRun loop = base::run_tool("losetup", {"--find", "--show", image}, options);
  const std::string device = base::trim(loop.out);
  if (!loop.success() || device.empty()) return false;
  // The outcome waits in a variable so that the device is detached on failure too; this is why it
  // never enters loops_.
  const bool mounted = mount(device.c_str(), dir.c_str(), "vfat", 0, nullptr) == 0;
  // The file system holds the device: it goes once that is unmounted.
  (void)base::run_tool("losetup", {"--detach", device}, options);
  if (!mounted) return false;
  mounted_.push_back(dir);
  return true;
}

// The folder stays in mounted_; the destructor tries it again and ignores the result.
bool OwnMounts::detach(const std::string& dir) { return umount2(dir.c_str(), MNT_DETACH) == 0; }

bool mount_tmpfs(const std::string& dir, const char* size) {
  return mount("tolva-test", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

void set_immutable(const std::string& path, bool on) {
  // ASSERT_TRUE returns from this function only, so a caller that must stop has to check for a
  // fatal failure itself.
  auto r = base::run_tool("chattr", {on ? "+i" : "-i", path});
  ASSERT_TRUE(r.success()) << "chattr " << path << ": " << r.err;
}

Marks::~Marks() {
  // Each pair is path and mark, so ("f", "i") runs chattr with "-i" and "f".
  for (auto it = set_.rbegin(); it != set_.rend(); ++it) (void)base::run_tool("chattr", {"-" + it->second, it->first});
}

bool Marks::set(const std::string& path, const char* mark) {
  if (!base::run_tool("chattr", {std::string("+") + mark, path}).success()) return false;
  set_.emplace_back(path, mark);
  return true;
}

// With levels 2 and leaf "x/y" this makes top/d/d/x/y; with levels 0 the leaf lands directly in
// top. Only the part before the first slash is created, so a leaf may hold one folder at most.
bool make_chain(const std::string& top, int levels, const std::string& leaf) {
  base::Fd dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int i = 0; i < levels && dir.valid(); ++i) {
    if (::mkdirat(dir.get(), "d", 0755) != 0) return false;
    // Each step is relative to the folder just opened, so no call sees more than a short name. A
    // failed open ends the loop and is caught below it.
    dir = base::Fd(::openat(dir.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!dir.valid()) return false;
  const size_t slash = leaf.find('/');
  if (slash != std::string::npos && ::mkdirat(dir.get(), leaf.substr(0, slash).c_str(), 0755) != 0) return false;
  // O_EXCL makes an already existing leaf a failure instead of reusing it.
  return base::Fd(::openat(dir.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)).valid();
}

DescriptorLimit::DescriptorLimit(rlim_t soft) {
  if (::getrlimit(RLIMIT_NOFILE, &old) != 0) return;
  struct rlimit low = old;
  // The hard limit is untouched, which lets the destructor raise the soft one again without
  // privileges. A value above the hard limit is refused and leaves ok false.
  low.rlim_cur = soft;
  ok = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
}

DescriptorLimit::~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old); }

}  // namespace clean_support
