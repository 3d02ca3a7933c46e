// The plain-language explanation of each category, keyed by the exact
// display name (categoryName). The lookup is exact and case-sensitive: no
// trimming, no prefix match, no fallback.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace explanations {

std::optional<std::string> for_category(std::string_view name);

// The same lookup without a copy; nullptr when the name has no text.
const char* text_for(std::string_view name);

// The table's keys, in table order, and the number of distinct texts.
std::vector<std::string_view> all_keys();
size_t key_count();
size_t text_count();

}  // namespace explanations
