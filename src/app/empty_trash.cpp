#include "app/empty_trash.h"

#include <fcntl.h>

#include <optional>
#include <string>
#include <vector>

#include "app/clean.h"
#include "app/prescan.h"
#include "base/paths.h"
#include "platform/platform.h"
#include "removal/rules.h"
#include "scan/failure_text.h"
#include "scan/path_rules.h"
#include "base/descriptors.h"
#include "base/remove.h"
#include "scan/walks.h"

namespace app {

base::Result<uint64_t> empty_trash(const app::App& app, const std::vector<std::string>& keep) {
  prescan::UserBusyGuard busy(app);
  auto home = scan::home_dir();
  if (!home) return base::err(home.error());
  // The keep list as the clean reads it; no drive's whitelist is asked here.
  const removal::RemovalRules rules = removal::RemovalRules::for_trash(*home, keep);
  // What the remover must leave of a folder's tree, as the clean's remover
  // does: a protected entry, and one kept or moved in from the keep list
  // since the checks.
  std::optional<removal::CleanAction> refused;
  const removal::RemoverRefusal refuse = rules.refusal_during_removal(refused);

  const auto& locate = platform::services().trash_locations;
  std::vector<platform::TrashLocation> locations = locate ? locate(*home) : std::vector<platform::TrashLocation>{};
  uint64_t freed = 0;
  uint64_t failures = 0;
  std::optional<base::IoError> first_failure;
  std::optional<removal::CleanAction> first_refusal;  // why the remover left it, when it did
  for (const auto& where : locations) {
    // From the Trash folder opened when it was checked, and without
    // following a link: a Trash (or a folder above it) swapped for a link to
    // elsewhere would have us delete whatever it points to.
    if (!where.folder || !where.folder->valid()) continue;
    base::Fd dir(::openat(where.folder->get(), base::file_name(where.path).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) continue;
    // A Trash folder inside a kept folder (a drive's, made by another
    // program, or reached through another view of that folder) is left whole.
    if (rules.keeps_trash_folder(dir.get())) continue;
    // Measured through the open folder, where the entry really is.
    const std::string here = "/proc/self/fd/" + std::to_string(dir.get());
    // Where the Trash folder really is, for the keep list's spellings.
    const std::string real_here = base::folder_path(dir.get());
    std::vector<base::DirEntry> entries;
    (void)base::read_entries(dir.get(), entries);
    for (const auto& entry : entries) {
      const std::string& name = entry.name;
      struct stat st;
      if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (rules.keeps_trash_entry(dir.get(), real_here, name, st)) continue;
      uint64_t size = S_ISDIR(st.st_mode) ? scan::simple_dir_size_bounded(base::join(here, name), 0)
                                        : scan::allocated_size(st);
      refused.reset();
      if (auto e = base::remove_entry(dir.get(), name, st, refuse.by_name, refuse.by_identity)) {
        if (!first_failure) {
          first_failure = std::move(e);
          first_refusal = refused;
        }
        ++failures;
        continue;
      }
      freed = scan::add_sizes(freed, size);
      if (platform::services().trash_entry_removed) platform::services().trash_entry_removed(where, name);
    }
    if (platform::services().trash_emptied) platform::services().trash_emptied(where);
  }
  if (freed == 0 && failures > 0) {
    // An entry that holds one never removed says which rule held it.
    if (first_refusal) return base::err(*first_refusal == removal::CleanAction::Kept ? kKeptText : kProtectedText);
    return base::err(scan::failure_text(scan::FailedStep::EmptyTrash, first_failure.value_or(base::IoError{})));
  }
  (void)platform::emit("trash-emptied", std::to_string(freed));
  return freed;
}

}  // namespace app
