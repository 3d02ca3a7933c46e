#include "app/empty_trash.h"

#include <fcntl.h>
#include <string>
#include <vector>

#include "app/prescan.h"
#include "base/paths.h"
#include "platform/platform.h"
#include "scan/path_rules.h"
#include "base/descriptors.h"
#include "base/remove.h"
#include "scan/walks.h"

namespace app {

base::Result<uint64_t> empty_trash(const app::App& app) {
  prescan::UserBusyGuard busy(app);
  auto home = scan::home_dir();
  if (!home) return base::err(home.error());

  const auto& locate = platform::services().trash_locations;
  std::vector<platform::TrashLocation> locations = locate ? locate(*home) : std::vector<platform::TrashLocation>{};
  uint64_t freed = 0;
  uint64_t failures = 0;
  for (const auto& where : locations) {
    // From the Trash folder opened when it was checked, and without
    // following a link: a Trash (or a folder above it) swapped for a link to
    // elsewhere would have us delete whatever it points to.
    if (!where.folder || !where.folder->valid()) continue;
    base::Fd dir(::openat(where.folder->get(), base::file_name(where.path).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) continue;
    // Measured through the open folder, where the entry really is.
    const std::string here = "/proc/self/fd/" + std::to_string(dir.get());
    std::vector<base::DirEntry> entries;
    (void)base::read_entries(dir.get(), entries);
    for (const auto& entry : entries) {
      const std::string& name = entry.name;
      struct stat st;
      if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      uint64_t size =
          S_ISDIR(st.st_mode) ? scan::simple_dir_size_bounded(base::join(here, name), 0) : scan::allocated_size(st);
      if (base::remove_entry(dir.get(), name, st)) {
        ++failures;
        continue;
      }
      freed = scan::add_sizes(freed, size);
      if (platform::services().trash_entry_removed) platform::services().trash_entry_removed(where, name);
    }
    if (platform::services().trash_emptied) platform::services().trash_emptied(where);
  }
  if (freed == 0 && failures > 0) return base::err(platform::texts().empty_trash_blocked);
  (void)platform::emit("trash-emptied", std::to_string(freed));
  return freed;
}

}  // namespace app
