// Path rules shared by the scan, the cleaner, the explorer, the volume list
// and the size index: the home folder, the library folders, the scannable
// volumes, the removal whitelist and the in-use rule.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace scan {

inline constexpr const char* kNoHome = "Could not find HOME directory";

// The HOME variable, unchanged (trailing slashes stay); an error when unset
// or not valid UTF-8.
base::Result<std::string> home_dir();

std::string app_support(const std::string& home, const std::string& name);
std::string library_caches(const std::string& home, const std::string& name);

// Mount points under "/Volumes/" that are local, writable and not Time
// Machine disks, each a volume of its own, in `mount`'s order; then, by the
// same rules, the drives mounted where this system mounts them (Linux:
// /media/$USER/NAME, /run/media/$USER/NAME), in mount order. `mount` is not
// asked while /Volumes is missing or empty. Never fails.
std::vector<std::string> scannable_volume_roots();
// Whether the path may be a volume root or lie on one, told without running
// `mount`: it lies under "/Volumes/", or is or lies under a drive mount point.
bool may_lie_on_a_volume(std::string_view path);
// The same rule applied to `mount`'s output and the disk; for tests and for
// callers that already ran the tool.
std::vector<std::string> parse_scannable_volume_roots(std::string_view mount_output);

// Whether a root the mount list names (outside input) is a volume of its
// own: not a link, a mount point (its own mount, by mount id, not its
// parent's), and neither as written, where it really is, nor by identity
// the home folder or a folder above it. Any other root would admit the
// home's neighbours, or every user's home, through the whitelist.
bool is_volume_of_its_own(const std::string& root, const std::string& home);

// Whether the path lies strictly inside the home folder, "/Library/Logs" or
// a volume root (or is a macOS installer app), written plainly (absolute, no
// empty, "." or ".." component, no NUL byte): what the explorer may browse.
bool path_is_inside_bases(std::string_view path, std::string_view home, const std::vector<std::string>& roots);

// Whether the application may remove the path: inside a base, and neither
// the home folder, a folder above it nor a volume root, on the path as
// written and on the entry it leads to on disk (compared by device and
// inode with those folders, as written and where they really are).
bool clean_path_is_allowed(std::string_view path, std::string_view home, const std::vector<std::string>& roots);

// clean_path_is_allowed for one home and one set of roots, asked of many
// paths (a clean, a scan): the folders it guards (the home and every folder
// above it, as written and where the home really is, and each root) and
// their identities are read once. A path that leads to a folder is still
// compared with the home and every root as they are now, by one status read
// each: if one has been mounted over or swapped for another folder since,
// that path's check reads them all again.
class RemovalWhitelist {
 public:
  RemovalWhitelist(std::string home, std::vector<std::string> roots);

  bool allows(std::string_view path) const;
  // The same for a path whose entry was read already, from the folder that
  // holds it: `own` is its status, a final link not followed.
  bool allows(std::string_view path, const struct stat& own) const;
  // What the text alone tells: inside a base, and no guarded folder's text.
  bool allows_text(std::string_view path) const;

  using FolderId = std::pair<uint64_t, uint64_t>;  // device and inode

 private:
  struct Guarded {
    std::vector<std::string> lexical;  // lexical forms, each once
    std::vector<FolderId> ids;         // of those that exist, each once
    // The home and each root by lexical form, with its identity then.
    std::vector<std::pair<std::string, std::optional<FolderId>>> anchors;
  };
  static Guarded guarded_of(std::string_view home, const std::vector<std::string>& roots);
  // `own` is null when the path leads to nothing.
  bool names_guarded(const std::string& lexical, const struct stat* own) const;

  std::string home_;
  std::vector<std::string> roots_;
  Guarded guarded_;
};

// false when the path counts as in use right now.
bool is_safe_path(const std::string& path);

}  // namespace scan
