// Names that are not valid text, which the page shows with U+FFFD in place
// of their bad bytes: the entries on disk that such a text stands for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace removal {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The other spellings on disk of a keep entry whose names hold U+FFFD: the
// page shows an entry whose name is not valid UTF-8 with U+FFFD in place of
// its bad bytes, so each such name stands for itself and for every entry of
// its folder (links on the way followed, as the entry names them) whose name
// reads as it after that substitution. At most 64 of them.
std::vector<std::string> other_spellings(const std::string& entry);

// Whether a folder on the way of `path` (links followed, as the path names
// them) holds an entry whose name is not valid UTF-8 and reads, with U+FFFD
// in place of its bad bytes, as the path's name there does. The page knows
// that entry only by this text, which names another one (or nothing): the
// path may not be the entry the user was shown. A folder that cannot be
// listed cannot show there is none.
bool names_a_look_alike(const std::string& path);

}  // namespace removal
