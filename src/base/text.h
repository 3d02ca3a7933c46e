// Text helpers with no domain knowledge. Paths are bytes inside the core;
// text for the page is made once, at the JSON boundary, with lossy_utf8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// Bytes that are not valid UTF-8 become U+FFFD, one per maximal invalid
// subpart; valid input comes back unchanged.
std::string lossy_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view needle);

// ASCII-only lower case; other bytes are kept.
std::string ascii_lower(std::string_view s);
// The text with its letters in one case, as file systems that fold case
// (FAT, exFAT) compare names: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals to small ones; other characters and bytes that are not
// valid UTF-8 stay as they are.
std::string fold_case(std::string_view s);

std::string trim(std::string_view s);  // ASCII white space at both ends

// True when the text is empty or holds only characters of the Unicode
// White_Space property; a byte that is not valid UTF-8 is not white space.
bool is_unicode_blank(std::string_view s);

// A NUL or another ASCII control character (below 0x20, or DEL).
bool has_control_character(std::string_view s);

// Splits at every occurrence of sep; an empty input gives one empty piece.
std::vector<std::string> split(std::string_view s, std::string_view sep);

// Lines split at "\n", a "\r" before it dropped; a last line without "\n"
// counts, an empty trailing piece does not.
std::vector<std::string> split_lines(std::string_view s);

// "%" and two hex digits (either case) become the byte they give; any other
// "%" is kept as it is. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view s);

}  // namespace base
