#include "base/json.h"

#include "base/text.h"

namespace base {

std::string dump_json(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json_pretty(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

Json parse_json(std::string_view text) { return Json::parse(text.begin(), text.end(), nullptr, false); }

Json text(std::string_view bytes) { return Json(lossy_utf8(bytes)); }

}  // namespace base
