// Helpers shared by the cleaning tests: a fake home with the event recorder
// and a registered size index, a byte-for-byte picture of a folder tree, and
// a child process run as another user.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/headless/headless.h"
#include "support/fixture.h"

namespace clean_support {

// A fake home (HOME), XDG_DATA_HOME unset so the Trash is home's
// .local/share/Trash, the headless recorder installed and a PrescanState
// registered. Services and hooks go back to their defaults at the end.
struct CleanWorld {
  CleanWorld();
  ~CleanWorld();

  support::FakeHome home;
  support::ScopedEnv no_xdg{"XDG_DATA_HOME", std::nullopt};
  std::shared_ptr<platform::headless::Recorder> rec;
  app::App app;

  std::string trash_files() const;  // home/.local/share/Trash/files
  std::string trash_info() const;
};

// Every entry under `dir`, by relative path: its type and its content (or a
// link's target), links not followed.
std::map<std::string, std::string> snapshot(const std::string& dir);

// Runs `body` in a forked child as user and group 65534 and returns what it
// wrote to its string (empty when the child failed).
std::string run_as_nobody(const std::function<std::string()>& body);

// Runs `body` in a forked child with a mount namespace of its own, so what
// it mounts goes with it; empty when the system does not allow that.
std::string run_with_own_mounts(const std::function<std::string()>& body);
// Mounts a small tmpfs on `dir` (in a child of run_with_own_mounts).
bool mount_tmpfs(const std::string& dir, const char* size = "1m");

// The test's own process in a mount namespace of its own for the
// fixture's lifetime, so it can mount where drives are mounted (/Volumes,
// /media, /run) without touching the machine's mounts. Mounts go, in
// reverse order, and the process returns to its first namespace at the end.
class OwnMounts {
 public:
  OwnMounts();
  ~OwnMounts();
  OwnMounts(const OwnMounts&) = delete;
  OwnMounts& operator=(const OwnMounts&) = delete;

  // false when the system does not let the test mount (the test skips).
  bool ok() const { return ok_; }
  // A small tmpfs on `dir`, made first with its missing parents (a folder
  // made outside every mount of this namespace stays on the machine: an
  // empty /Volumes, say).
  bool tmpfs(const std::string& dir, const char* size = "1m");
  // `from` mounted again at `dir` (made first).
  bool bind(const std::string& from, const std::string& dir);
  // A FUSE view of `from` at `dir` (made first) by bindfs, as a user makes
  // one without root; false where /dev/fuse or bindfs is missing.
  bool bindfs(const std::string& from, const std::string& dir);
  // A FUSE view of `from` at `dir` (made first) that names a block device
  // as its file system (fuseblk), as root can mount any FUSE program: bindfs
  // over a loop device of the file `image` (made first). bindfs names the
  // folder it shows as the file system unless that folder's path holds a
  // comma: `from` must hold one. False where FUSE, bindfs or loop devices
  // are missing.
  bool bindfs_as_a_drive(const std::string& from, const std::string& dir, const std::string& image);
  // An overlay at `dir` (made first) of the lower folders `lower`
  // (":"-separated) under `upper`, with `work` beside it.
  bool overlay(const std::string& lower, const std::string& upper, const std::string& work, const std::string& dir);
  // An overlay at `dir` (made first) of the options as typed inside the
  // folder `typed_in` (relative folders are taken from there).
  bool overlay_typed_in(const std::string& typed_in, const std::string& options, const std::string& dir);
  // A fresh FAT file system, labelled `label`, in the file `image` (made
  // first), on a loop device and mounted at `dir` (made first) by the
  // kernel, as a stick or a camera's card is: a file system that finds a
  // name whatever its letters' case. False where loop devices, the kernel's
  // FAT driver or mkfs.vfat are missing.
  bool fat(const std::string& image, const std::string& label, const std::string& dir);
  // The mount on `dir` detached now, as `umount -l` does.
  bool detach(const std::string& dir);

 private:
  bool ok_ = false;
  int old_ns_ = -1;
  std::vector<std::string> mounted_;
  std::vector<std::string> loops_;  // loop devices set up, let go at the end
};

// chattr +i / -i on one entry.
void set_immutable(const std::string& path, bool on);

// A removal refused by a chattr mark: the entry asked for, the entry that
// carries the mark (that one, one inside it or the folder that holds it)
// and the mark ("i" or "a"), all relative to the test's folder.
struct MarkCase {
  const char* what;
  const char* request;
  const char* marked;
  const char* mark;
};

// chattr marks ("i" immutable, "a" append-only) on entries for as long as
// it lives, cleared again at the end: a marked entry cannot be removed, and
// neither could the fixture that holds it.
class Marks {
 public:
  Marks() = default;
  ~Marks();
  Marks(const Marks&) = delete;
  Marks& operator=(const Marks&) = delete;
  // False when the file system or the system refuses the mark.
  bool set(const std::string& path, const char* mark);

 private:
  std::vector<std::pair<std::string, std::string>> set_;
};

// `levels` folders named "d", one inside the other, below the folder `top`,
// and the file `leaf` (a name, or a folder and a name in it) at the bottom.
// Built through descriptors: the whole path is far longer than the system
// takes in one piece. False when it could not be built.
bool make_chain(const std::string& top, int levels, const std::string& leaf);

// The soft limit on open descriptors lowered for as long as it lives.
struct DescriptorLimit {
  explicit DescriptorLimit(rlim_t soft);
  ~DescriptorLimit();
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  struct rlimit old {};
  bool ok = false;
};

}  // namespace clean_support
