// Placeholder until the explanation table lands: no category has a text yet.
#include "scan/explanations.h"

namespace explanations {

std::optional<std::string> for_category(std::string_view) { return std::nullopt; }

}  // namespace explanations
