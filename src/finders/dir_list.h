// Small file-system helpers shared by the finders: listing a folder's names
// through a directory descriptor, and status reads that never throw.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace dir_list {

// The names in a folder ("." and ".." left out), in listing order; nothing
// when the folder cannot be opened. A symbolic link given as `dir` is
// followed unless `follow` is false. A read error part-way ends the list
// with what was read.
std::optional<std::vector<std::string>> names(const std::string& dir, bool follow = true);

// Status following symbolic links / of the entry itself; nothing on failure.
std::optional<struct stat> stat_follow(const std::string& path);
std::optional<struct stat> stat_nofollow(const std::string& path);

}  // namespace dir_list
