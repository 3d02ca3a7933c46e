// Calendar dates for finding names.
#pragma once

#include <cstdint>
#include <string>

namespace calendar {

// "YYYY-MM-DD" (year at least four digits) of Unix seconds, in UTC.
std::string utc_date(int64_t unix_seconds);

}  // namespace calendar
