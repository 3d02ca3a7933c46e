// The removal rules one clean applies: the whitelist, the keep list and the
// protected names, what a requested path and every companion a tidy after a
// removal must pass, and what the remover must leave while a tree goes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "base/remove.h"
#include "base/result.h"
#include "removal/clean_action.h"
#include "removal/drives.h"
#include "removal/kept_entries.h"
#include "scan/keep_list.h"
#include "scan/mount_views.h"
#include "scan/path_rules.h"
#include "scan/real_bases.h"

namespace removal {

// What the remover must leave while a folder's tree goes, in a clean and in
// emptying the Trash alike, asked of each entry in it: `by_name` of its name
// in a folder (of status `folder_status`) that is kept or holds a kept name
// (it came under a kept name or into a kept folder since the checks), or
// when it is a protected entry; `by_identity`, while the keep list holds
// entries that exist, of the entry's own status, which is a kept entry's
// (one moved in from elsewhere since the checks). `why` is set to Kept or
// Protected for the entry left.
struct RemoverRefusal {
  base::Refusal by_name;
  base::OwnRefusal by_identity;  // empty while no kept entry exists
};
RemoverRefusal remover_refusal(const KeptEntries& kept, std::optional<CleanAction>& why);

struct CleanVerdict;

// The whitelist, the keep list and the protected names as one clean applies
// them, the first two resolved once to where they really are: what a
// requested path, and every companion a tidy after a removal reaches, must
// pass before anything is moved or removed. Read from disk once, when built,
// and never changed after: rules built anywhere protect. Each question is
// named by who asks it.
class RemovalRules {
 public:
  // `seen`: where the paths came from. Empty unless the caller gives it:
  // then no path on a drive is cleaned.
  RemovalRules(std::string home, std::vector<std::string> roots, std::vector<std::string> keep, SeenDrives seen = {});
  RemovalRules(std::string home, std::vector<std::string> roots, std::vector<std::string> keep, scan::MountViews views);
  // For HOME and the volumes `mount` lists now.
  static RemovalRules current(std::vector<std::string> keep = {});
  // For emptying the Trash: the keep list as the clean reads it, no drive's
  // whitelist; without a keep list nothing is kept, so no mount is read.
  static RemovalRules for_trash(std::string home, std::vector<std::string> keep);

  // A request's verdict: clean_verdict (removal/verdict.h).
  friend CleanVerdict clean_verdict(const std::string& path, const RemovalRules& rules, bool to_trash);

  // A path a tidy reaches, opened: it passes the whitelist as written and
  // where its folder really is, and its own status (a final link not
  // followed) could be read. Nothing otherwise.
  struct Companion {
    base::Target target;
    struct stat own;
  };
  std::optional<Companion> open_inside(const std::string& path) const;
  // A companion: open_inside, and neither the protected names nor the keep
  // list hold it back (names_refused, keeps_entry: what the clean's verdict
  // asks of a requested path), ready to be moved or removed.
  std::optional<Companion> open_companion(const std::string& path) const;

  // A Trash entry: whether the keep list holds the entry `name` of the
  // Trash folder open as `dir_fd` (really at `real_dir`; `own` its status),
  // or anything inside it, as written, where it really is, through another
  // mount, or by identity; a folder that cannot be searched whole counts as
  // holding a kept entry. The protected names are not asked (held_back).
  bool keeps_trash_entry(int dir_fd, const std::string& real_dir, const std::string& name,
                         const struct stat& own) const;
  // A Trash folder: whether the open folder, or a folder above it, is kept
  // under any spelling (always, on a mount whose source is not known, while
  // the keep list holds entries).
  bool keeps_trash_folder(int fd) const { return !may_hold_trash(fd, ""); }
  // The Trash move's question of a drive: whether its top folder (open as
  // `top_fd`) may hold the Trash folder `trash_name` in it: neither that
  // folder nor the top folder nor a folder above it is kept, under any
  // spelling.
  bool may_hold_trash(int top_fd, const std::string& trash_name) const;
  std::function<bool(int, const std::string&)> trash_check() const {
    return [this](int top_fd, const std::string& trash_name) { return may_hold_trash(top_fd, trash_name); };
  }

  // An entry met during a removal: what the remover must leave while a
  // folder's tree goes (remover_refusal), for these rules' kept entries.
  RemoverRefusal refusal_during_removal(std::optional<CleanAction>& why) const {
    return remover_refusal(kept, why);
  }

  // Where git works for a repository's dead refs: whether that place, where
  // it really is, lies inside the clean's bases.
  bool lets_git_work_in(const std::string& real_place) const { return real.allows(real_place); }

 private:
  // Each drive root (of roots) that is a mount of its own, held open since
  // the clean began: its mount and device then. Held open, its mount stays
  // (detached, if it is pulled out) and its id cannot pass to another.
  struct DriveRoot {
    std::string path;
    base::Fd fd;
    uint64_t mount = 0;
    uint64_t device = 0;
    std::string identity;  // of that mounting; empty when it could not be read
  };
  // What the keep list by identity and the protected names say of an opened
  // entry (`own` its status, `folder` that of the folder holding it), when
  // they hold it back: kept under a name no text shows (a bind mount), as
  // the entry itself, its name in its folder (saved over since the clean
  // began) or a folder it lies in; or, for a folder, holding a protected or
  // kept entry at any depth, or a tree that cannot be searched whole
  // (`error`): the Trash would take what could not be seen.
  struct Held {
    CleanAction action;  // Kept, Protected or Unsearchable
    base::IoError error;
  };
  // Who asks held_back, which decides what it asks besides the keep list by
  // identity. A requested path and a tidy's companion may go to the Trash
  // in one rename, which takes a folder's tree whole: a protected entry or
  // a mount inside holds the folder back, and a folder that cannot be
  // opened (gone since its status was read, or not readable) is a tree not
  // known whole, a failed removal. An entry of the Trash goes only through
  // the remover, which leaves each protected entry it meets and crosses no
  // mount, and says so: neither is asked before, and a folder gone since
  // the Trash was listed leaves nothing to hold back.
  enum class Asker { RequestOrCompanion, TrashEntry };
  std::optional<Held> held_back(const base::Target& t, const struct stat& own, const struct stat& folder,
                                Asker asker) const;

  // The keep list touches the path as written, or where its open folder
  // really is, under either spelling of the keep entries (on a file system
  // that folds case, whatever the case of the names below its mount point).
  bool keeps(const std::string& path, const base::Target& t) const;
  // The path, on a file system that folds case, with its names below that
  // mount point folded; nothing elsewhere.
  std::optional<std::string> folded(const std::string& path) const;
  // On a file system that folds case, the keep list keeps the path (or,
  // `touching`, keeps it or holds something kept inside it) whatever the
  // case of its names there.
  bool keeps_folded(const std::string& path, bool touching) const;
  // The protected names, on the path as written and where it really is,
  // then the keep list on both (keeps): Protected or Kept when they hold the
  // opened path back. The clean's verdict and every tidy's companion ask
  // this same question.
  std::optional<CleanAction> names_refused(const std::string& path, const base::Target& t) const;
  // The keep list holds the opened entry by identity (a bind mount's name
  // for it): the entry or its name in its folder, a folder above it or
  // anything inside it; or the entry is a folder holding a protected entry
  // at any depth. A folder that cannot be searched whole counts as holding
  // one.
  bool keeps_entry(const base::Target& t, const struct stat& own) const;
  // The keep list against the other spellings of the opened entry's path
  // (through the other mounts that show it): Kept when one of them touches
  // a keep entry, OtherView when its mount shows what the table does not
  // map (or is not the mount the table listed at the clean's start) and the
  // keep list holds any entry; nothing otherwise. A path on the home
  // folder's own mount has no other spelling to test.
  std::optional<CleanAction> view_refusal(const base::Target& t) const;
  // Whether the path (as written `p`, or where it really is) lies under a
  // drive root whose drive changed since the clean began: the open folder
  // `dir_fd` is not on that root's mount.
  bool drive_changed(const std::string& p, const base::Target& t) const;
  // Whether the path (as written `p`, or where it really is) lies on a
  // drive whose mounting now is not one `seen` covers for it.
  bool drive_unseen(const std::string& p, const base::Target& t) const;
  // What holds back a repository's dead refs beyond its path's text
  // (removal/verdict.cpp).
  std::optional<CleanAction> repository_refusal(const std::string& repo) const;

  std::string home;                     // as HOME gives it
  std::vector<std::string> roots;       // the scannable volume roots
  scan::RemovalWhitelist whitelist;     // of both as written
  scan::RealBases real;                 // both as they really are
  std::vector<std::string> keep;        // as the page sent them
  scan::KeepIndex keep_index;           // of keep
  std::vector<std::string> real_keep;   // read_keep_list(keep).real
  scan::KeepIndex real_keep_index;      // of real_keep
  bool real_keep_is_keep = false;       // both indexes hold the same entries
  // Below the mount point of a file system that folds case, a name is found
  // whatever its letters' case: the entries of keep and real_keep that lie
  // there, with what lies below the mount point in one case (folded), and
  // those mount points.
  std::vector<std::string> folding_points;
  scan::KeepIndex folded_keep_index;
  KeptEntries kept;                     // read_keep_list(keep).kept
  scan::MountViews views;
  std::vector<DriveRoot> drives;
  SeenDrives seen;
};

}  // namespace removal
