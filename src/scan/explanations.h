// Plain-language explanations of the finding categories, looked up by the
// category's display name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace explanations {

// The explanation for a category display name; none when it has none.
std::optional<std::string> for_category(std::string_view name);

}  // namespace explanations
