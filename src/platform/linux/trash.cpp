// Placeholder until the cleaning work lands.
#include "platform/linux/linux.h"

namespace platform::linux_os {

base::Status move_to_trash(const std::string& path) { return base::err("the Trash is not available"); }

std::vector<TrashLocation> trash_locations(const std::string& home) { return {}; }

void trash_entry_removed(const TrashLocation&, const std::string&) {}

}  // namespace platform::linux_os
