/*
 * Matches drive records by mounting identity first, then by how the record, the drive root and the
 * path nest.
 */
#include "removal/drives.h"

#include <string>

#include "base/paths.h"

namespace removal {

namespace {

bool at_or_under(const std::string& path, const std::string& folder) {
  return path == folder || base::strictly_under(path, folder);
}

}  // namespace

bool SeenDrives::covers(const std::string& root, const std::string& identity, const std::string& path,
                        const std::string& resolved) const {
  // An unknown identity matches nothing, not even a record whose own identity is empty.
  if (identity.empty()) return false;
  for (const auto* list : {&scanned, &explored})
    for (const auto& s : *list)
      if (s.identity == identity && at_or_under(s.path, root) &&
          (base::strictly_under(path, s.path) || base::strictly_under(resolved, s.path)))
        return true;
  return false;
}

bool SeenDrives::listed(const std::string& root, const std::string& identity, const std::string& folder) const {
  if (identity.empty()) return false;
  for (const auto& s : scanned)
    if (s.identity == identity && at_or_under(s.path, root) && at_or_under(folder, s.path)) return true;
  // A scanned record vouches for the folders below it too, an explored one just for itself: with
  // /m/usb/a explored, /m/usb/a passes and /m/usb/a/b does not.
  for (const auto& s : explored)
    if (s.identity == identity && s.path == folder && at_or_under(folder, root)) return true;
  return false;
}

}  // namespace removal
