// Path helpers on byte strings. Nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// Joins like path joining does: an absolute `name` replaces `base`;
// an empty name gives base with a trailing "/".
std::string join(std::string_view base, std::string_view name);

// Last component, trailing slashes ignored ("/a/b/" -> "b"); "" for "/" or "".
std::string file_name(std::string_view path);

// Everything before the last component, trailing slashes ignored; "/" for
// "/x"; "" when there is no "/".
std::string parent(std::string_view path);

// The file name without its last extension ("a.tar.gz" -> "a.tar");
// a leading dot does not start an extension.
std::string file_stem(std::string_view path);

// The last extension without its dot, or "".
std::string extension(std::string_view path);

// Comparison form: every backslash becomes "/", every trailing "/" removed.
std::string normalize_for_compare(std::string_view path);

// Whether `path` lies strictly inside `base` by text: `base` with its
// trailing "/" ignored, then "/" and at least one more byte. Never for an
// empty base or "/", which would hold every absolute path.
bool strictly_under(std::string_view path, std::string_view base);

// The rest of `path` below `folder` ("" for the folder itself), both
// written plainly; nothing when the path does not lie there.
std::optional<std::string> below(const std::string& path, const std::string& folder);

// `rest`, relative, joined below `folder`: the folder itself for "".
std::string joined(const std::string& folder, const std::string& rest);

}  // namespace base
