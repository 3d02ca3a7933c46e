// The one answer to "may this entry go?" for the clean and the tidies after
// a removal: the protected names, the removal rules (the whitelist as written
// and where its bases really are, the keep list as written, where its entries
// really are and by identity), the search of a folder tree for kept entries,
// and the verdict on one requested path.
//
// For each path, the first rule that applies decides: the keep list (also a
// path that holds a kept path, and the dead git refs of a kept repository),
// the protected names, the item path schemes of the special cleaners, the
// removal whitelist (on the path as written and again on where its folder
// really is), the drive it lies on (the one the clean began with, and the
// one the scan or Explore Disk saw there), existence, a name on the way that reads as another one beside
// it that is not valid text, the in-use rule; what is left is to be moved to
// the Trash or deleted.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/descriptors.h"
#include "base/remove.h"
#include "base/result.h"
#include "platform/platform.h"
#include "scan/keep_list.h"
#include "scan/path_rules.h"
#include "scan/real_bases.h"

namespace removal {

// Whether the normalised path equals, ends with "/" + or holds "/" + name +
// "/" for one of the protected names.
bool is_protected(const std::string& path);

// Whether the entry `name` of a folder named `folder` is protected: a
// protected name is one name, or a folder's name and an entry in it.
bool is_protected_entry(const std::string& folder, const struct stat& folder_status, const std::string& name);

// An entry by device and inode: the same file under any name, bind mounts
// included.
using EntryId = std::pair<uint64_t, uint64_t>;
// Looked up for every entry a clean's remover and searches meet: by hash.
struct EntryIdHash {
  size_t operator()(const EntryId& id) const noexcept {
    return std::hash<uint64_t>()(id.second * 0x9E3779B97F4A7C15ull ^ id.first);
  }
  size_t operator()(const std::pair<EntryId, std::string>& named) const noexcept {
    return (*this)(named.first) ^ (std::hash<std::string>()(named.second) * 31);
  }
};
using EntryIds = std::unordered_set<EntryId, EntryIdHash>;

EntryId id_of(const struct stat& st);

// The keep list by identity: a bind mount shows the same files under a
// second name that no resolving of the text can see through. Each entry is
// known by what it is (the entries that exist) and by what names it: the
// folder that holds it and its name there, which stay when the entry is
// saved over (a new file renamed onto the name) or appears only later.
struct KeptEntries {
  EntryIds ids;
  EntryIds folders;  // those of ids that are folders
  std::unordered_set<std::pair<EntryId, std::string>, EntryIdHash> names;  // (folder, name in it)
  // Some kept name holds U+FFFD: it also names each entry whose name is not
  // valid UTF-8 and reads as it with U+FFFD in place of the bad bytes.
  bool lossy_names = false;

  bool empty() const { return ids.empty() && names.empty(); }
  bool is(const struct stat& st) const { return ids.count(id_of(st)) > 0; }
  // Whatever bears the name `name` in the folder of status `folder`.
  bool named(const struct stat& folder, const std::string& name) const;
};

// The keep list as a clean reads it from disk, each entry once. An entry
// whose names hold U+FFFD stands for every entry whose name reads as it
// does after that substitution (the page's text for a name that is not
// valid UTF-8): each of them is kept as the entry itself would be.
struct KeepOnDisk {
  // Where each absolute keep entry really is: links, "." components and
  // doubled "/" resolved, for the entries that exist (or whose folder
  // does). A request is kept when it, or where it really is, touches a keep
  // entry as written or as it really is.
  std::vector<std::string> real;
  // The keep entries as written and as they really are (links resolved). A
  // keep entry that is really "/" keeps nothing, as its text does not.
  KeptEntries kept;
};
KeepOnDisk read_keep_list(const std::vector<std::string>& keep);

// Whether the open folder or any folder above it (where it really is) is
// kept.
bool folder_or_above_is_kept(int dir_fd, const KeptEntries& kept);

// The mounts as one clean reads them: a path on one mount is the same folder
// under every mount that shows its file system's folder (a bind mount of it
// or of a folder above it), and an overlay shows its upper and lower
// folders. Identity cannot tell these apart where a view gives its files
// another device (FUSE) or where the kept folder lies above what the view
// shows; the spellings can.
//
// The table's text is the mounter's: an overlay's folders are named as they
// were typed (relative, through a link re-pointed since, through a folder
// moved since), and a mount id passes to another mount once its mount is
// gone. The views the system lists (current) therefore count only what is
// shown on disk: each mount by the identity of its top folder, each
// overlay's folders by the inode numbers its entries keep. Records given
// as such are taken as they stand.
class MountViews {
 public:
  MountViews() = default;
  MountViews(std::vector<platform::Mount> mounts, uint64_t home_mount);
  // The mounts the system lists now, and the mount of the home folder.
  static MountViews current(const std::string& home);

  uint64_t home_mount() const { return home_mount_; }
  // Whether any path can have another spelling, or none be known: some
  // file system is mounted twice, an overlay or an opaque mount is listed.
  // Without, no path needs spelling.
  bool any() const { return any_; }
  // Whether the path is listed as a mount point.
  bool is_mount_point(const std::string& path) const;
  // Where the mounts that fold case are mounted (platform::Mount::folds_case).
  std::vector<std::string> folding_points() const;
  // The path `resolved` (where it really is), which lies on the mount
  // `mount_id`, spelled through every other mount that shows the same
  // folder: the mounts of its file system whose root holds it, the folders
  // of an overlay it lies on, the overlays it is a folder of; and those
  // spellings again, each once. Nothing when what that mount shows is not
  // known (an opaque mount, or one the table does not list; an overlay
  // whose folders, as the table names them, do not hold the entry; more
  // spellings than an ordinary system has).
  std::optional<std::vector<std::string>> spellings(const std::string& resolved, uint64_t mount_id) const;
  // Whether the mount `mount_id` (held by an open descriptor, so its id is
  // its own) is the one the table listed under that id: a mount made since
  // is not, nor one that took over the id of a mount gone since.
  bool listed(uint64_t mount_id) const;
  // The devices whose entries an entry of the mount `mount_id` may be,
  // under the same inode number: an overlay's folders' device, or, where
  // its folders are not known, each device the table lists. Nothing for
  // any other mount.
  std::vector<uint64_t> devices_behind(uint64_t mount_id) const;
  // The path `resolved`, which lies on the bindfs view `mount_id`, spelled
  // through the folder the table names as that view's source (and on, where
  // that folder lies on a bindfs view again). Only ever a keep entry's: a
  // FUSE program writes that field as it likes, so it may make more kept,
  // never let anything go. Nothing for any other mount.
  std::vector<std::string> through_sources(const std::string& resolved, uint64_t mount_id) const;

 private:
  const platform::Mount* by_id(uint64_t id) const;
  const platform::Mount* holding(const std::string& path) const;  // the mount seen at that path
  // Whether the entry at `path` (of the overlay `m`, whose folders are
  // `o`) is found in one of those folders under its inode number.
  struct Overlay;
  bool shown_in_layers(const std::string& path, const platform::Mount& m, const Overlay& o) const;
  std::vector<platform::Mount> mounts_;
  // Each overlay's folders, as the table names them and where they really
  // are; indexes into mounts_. Read from disk: the device they lie on, when
  // the top one is the overlay's top folder's; nothing when not shown.
  struct Overlay {
    size_t index = 0;
    std::vector<std::string> layers;
    std::optional<uint64_t> device;
  };
  std::vector<Overlay> overlays_;
  // Read from disk: each mount's top folder as it was when the table was
  // read (nothing where it could not be read), in the order of mounts_.
  bool from_disk_ = false;
  std::vector<std::optional<EntryId>> tops_;
  uint64_t home_mount_ = 0;
  bool any_ = false;
};

// What a search of a folder tree for refused and kept entries found.
struct TreeSearch {
  bool found = false;  // an entry `refuse` names lies inside
  // A folder inside could not be read, or the tree changed while it was
  // searched (an error number or a base::FolderWalk code, for
  // base::io_error): the tree is not known whole.
  int error = 0;
  bool kept = false;   // a kept entry lies inside
  bool mount = false;  // another file system, or another mount, lies inside
};

// Searches the folder open as `dir_fd` (named `dir_name`) for entries that
// `refuse` names and for the `kept` ones by identity or by name, at any depth:
// removing the folder would take them along; and for a mount inside it,
// which the remover would not cross and the Trash would carry along. Links
// are not followed. Stops
// at the first such entry or unreadable folder; a folder that vanished
// meanwhile holds nothing. Holds a few descriptors however deep it goes.
TreeSearch search_tree(int dir_fd, const std::string& dir_name, const KeptEntries& kept,
                       const base::Refusal& refuse);

// The drives the page's paths came from: each drive a scan searched, and
// each drive folder Explore Disk listed, with the identity of that mounting
// of its file system then (platform::Services::mounting_identity). A path
// on a drive is cleaned only where the drive mounted there now is one of
// them: another stick with the same name, at the same place, shows other
// files under the same paths.
struct SeenDrives {
  // A drive root, or a folder on a drive, and what lies in it came from
  // the mounting `identity`.
  struct Seen {
    std::string path;
    std::string identity;
  };
  std::vector<Seen> scanned;   // by the last completed scan: drives it searched, Trash folders it measured
  std::vector<Seen> explored;  // folders Explore Disk listed

  // Whether the path (as written `path`, or where it really is,
  // `resolved`), which lies on the drive at `root` mounted now as
  // `identity`, came from that mounting: it lies in a folder of that drive
  // (or the drive) that the scan or Explore Disk reported from then.
  bool covers(const std::string& root, const std::string& identity, const std::string& path,
              const std::string& resolved) const;
  // Whether a listing of `folder` on that drive came from that mounting:
  // the scan reported from it, or Explore Disk listed that very folder.
  bool listed(const std::string& root, const std::string& identity, const std::string& folder) const;
};

// What the safety rules decide for one requested path.
enum class CleanAction {
  Kept,          // on the Keep List, or holding something on it
  Protected,     // a protected name, or a folder holding one
  Outside,       // outside the removal whitelist
  Gone,          // nothing there, or a link whose target is gone: nothing to do or say
  NotText,       // names nothing, as a name on the way was not valid text
  LookAlike,     // a name on the way reads as another name there that is not valid text
  OtherView,     // on a mount whose source is not known (FUSE, a share) while the Keep List holds entries
  DriveChanged,  // under a drive root whose drive is no longer the one the clean started with
  DriveUnseen,   // on a drive that is not the one the scan searched or Explore Disk listed there
  MountPoint,    // a drive or share is mounted right there
  InUse,         // in use right now
  Unreadable,    // could not be read (`error`)
  Unsearchable,  // a folder whose tree could not be searched whole (`error`): a failed removal
  MountInside,   // a folder with a drive or share mounted inside it: a failed removal
  GitRefs,       // to git's cleaner, for the repository `repo`
  Docker,        // to Docker's cleaner
  Simulator,     // to the simulators' cleaner
  Delete,        // `target`, whose own status is `status`, is deleted
  Trash,         // `target` is moved to the Trash
};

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

// The whitelist, the keep list and the protected names as one clean applies
// them, the first two resolved once to where they really are: what a
// requested path, and every companion a tidy after a removal reaches, must
// pass before anything is moved or removed. Rules built anywhere protect.
struct RemovalRules {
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
  MountViews views;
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
  std::vector<DriveRoot> drives;
  // Where the paths came from. Empty unless the caller gives it: then no
  // path on a drive is cleaned.
  SeenDrives seen;

  RemovalRules(std::string home, std::vector<std::string> roots, std::vector<std::string> keep);
  RemovalRules(std::string home, std::vector<std::string> roots, std::vector<std::string> keep, MountViews views);
  // For HOME and the volumes `mount` lists now.
  static RemovalRules current(std::vector<std::string> keep = {});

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
  // Whether the top folder of a drive (open as `top_fd`) may hold the Trash
  // folder `trash_name` in it: neither that folder nor the top folder nor a
  // folder above it is kept, under any spelling.
  bool may_hold_trash(int top_fd, const std::string& trash_name) const;
  // Whether the open folder, or a folder above it, is kept under any
  // spelling (always, on a mount whose source is not known, while the keep
  // list holds entries).
  bool folder_is_kept(int fd) const { return !may_hold_trash(fd, ""); }
  // Whether the keep list holds the opened entry, or anything inside it, as
  // written, where it really is, through another mount, or by identity; a
  // folder that cannot be searched whole counts as holding a kept entry.
  // The protected names are not asked.
  bool holds_kept(const base::Target& t, const struct stat& own) const;
  // may_hold_trash as the Trash move asks it.
  std::function<bool(int, const std::string&)> trash_check() const {
    return [this](int top_fd, const std::string& trash_name) { return may_hold_trash(top_fd, trash_name); };
  }
  // Whether the path (as written `p`, or where it really is) lies under a
  // drive root whose drive changed since the clean began: the open folder
  // `dir_fd` is not on that root's mount.
  bool drive_changed(const std::string& p, const base::Target& t) const;
  // Whether the path (as written `p`, or where it really is) lies on a
  // drive whose mounting now is not one `seen` covers for it.
  bool drive_unseen(const std::string& p, const base::Target& t) const;

  // A path a tidy reaches, opened: it passes the whitelist as written and
  // where its folder really is, and its own status (a final link not
  // followed) could be read. Nothing otherwise.
  struct Companion {
    base::Target target;
    struct stat own;
  };
  std::optional<Companion> open_inside(const std::string& path) const;
  // open_inside, and neither the protected names nor the keep list hold it
  // back (names_refused, keeps_entry: what the clean's verdict asks of a
  // requested path): a tidy's companion, ready to be moved or removed.
  std::optional<Companion> open_companion(const std::string& path) const;
};

struct CleanVerdict {
  CleanAction action = CleanAction::Gone;
  base::IoError error;
  std::string repo;
  // The folder opened for the checks and the entry's name in it: what is
  // deleted or moved, so a link swapped in on the way since cannot
  // redirect it.
  std::optional<base::Target> target;
  struct stat status {};
};

// The verdict of the safety rules on one path, the first rule that applies
// deciding (see above); `to_trash` when the page asked for the Trash. It
// reads the disk (the path's folder is opened, its entry read, a folder's
// tree searched) and changes nothing.
CleanVerdict clean_verdict(const std::string& path, const RemovalRules& rules, bool to_trash);

}  // namespace removal
