// The keep list as it lies on disk: each entry by identity and by the
// folder and name that hold it, and the search of a folder tree for them.
#pragma once

#include <sys/stat.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/remove.h"
#include "scan/mount_views.h"

namespace removal {

// The keep list by identity: a bind mount shows the same files under a
// second name that no resolving of the text can see through. Each entry is
// known by what it is (the entries that exist) and by what names it: the
// folder that holds it and its name there, which stay when the entry is
// saved over (a new file renamed onto the name) or appears only later.
struct KeptEntries {
  scan::EntryIds ids;
  scan::EntryIds folders;  // those of ids that are folders
  std::unordered_set<std::pair<scan::EntryId, std::string>, scan::EntryIdHash> names;  // (folder, name in it)
  // Some kept name holds U+FFFD: it also names each entry whose name is not
  // valid UTF-8 and reads as it with U+FFFD in place of the bad bytes.
  bool lossy_names = false;

  bool empty() const { return ids.empty() && names.empty(); }
  bool is(const struct stat& st) const { return ids.count(scan::id_of(st)) > 0; }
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

}  // namespace removal
