// The JSON boundary. Records build ordered JSON (keys in the order they are
// added); every text put into it goes through base::text so dump never throws.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace base {

using Json = nlohmann::ordered_json;

// Compact JSON text; invalid UTF-8 that slipped in is replaced, never thrown.
std::string dump_json(const Json& j);

// Indented (2 spaces) JSON text, for the settings files.
std::string dump_json_pretty(const Json& j);

// Parses text; a parse error, or nesting deeper than `max_depth`, gives a
// discarded value (is_discarded()). Every caller reads outside input (tool
// output, files from disk, the page), and copying a deep value recurses once
// per level — the parser copies an object's earlier members when it grows, so
// a deep value followed by another key would overflow the stack.
inline constexpr int kMaxJsonDepth = 256;
Json parse_json_bounded(std::string_view text, int max_depth);
inline Json parse_json(std::string_view text) { return parse_json_bounded(text, kMaxJsonDepth); }

// A JSON string value made from bytes, invalid UTF-8 replaced.
Json text(std::string_view bytes);

}  // namespace base
