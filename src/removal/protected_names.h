// The protected names: entries no clean, tidy or emptying of the Trash
// removes, wherever they lie.
#pragma once

#include <sys/stat.h>

#include <string>

namespace removal {

// Whether the normalised path equals, ends with "/" + or holds "/" + name +
// "/" for one of the protected names.
bool is_protected(const std::string& path);

// Whether the entry `name` of a folder named `folder` is protected: a
// protected name is one name, or a folder's name and an entry in it.
bool is_protected_entry(const std::string& folder, const struct stat& folder_status, const std::string& name);

}  // namespace removal
