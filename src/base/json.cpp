/*
 * Wraps the JSON library so that bad bytes are replaced and bad input gives a discarded value, not
 * an exception.
 */
#include "base/json.h"

#include "base/text.h"

namespace base {

std::string dump_json(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json_pretty(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

Json parse_json_bounded(std::string_view text, int max_depth) {
  bool too_deep = false;
  auto watch = [&](int depth, Json::parse_event_t event, Json&) {
    // The outermost container starts at depth 0, so a limit of 1 accepts [[1]] and refuses
    // [[[1]]].
    if (depth > max_depth && (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
      too_deep = true;
    return !too_deep;
  };
  Json j = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  // Returning false from the callback drops values without ending the parse, so the flag decides.
  if (too_deep) return Json(Json::value_t::discarded);
  return j;
}

Json text(std::string_view bytes) { return Json(lossy_utf8(bytes)); }

}  // namespace base
