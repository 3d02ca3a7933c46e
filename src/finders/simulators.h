// Xcode simulators: unavailable devices and deletable runtimes, found and
// removed through `xcrun simctl`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scan/records.h"

namespace simulators {

struct Device {
  std::string udid;
  std::string name;
  std::string data_folder;  // empty when the tool gives none
};

struct Runtime {
  std::string identifier;
  std::string name;
  uint64_t size = 0;
};

// 36 characters, "-" at 8, 13, 18 and 23, hexadecimal digits elsewhere.
bool is_identifier(std::string_view s);

// `xcrun simctl ARGS...`: standard output (invalid UTF-8 replaced), or
// nothing when it cannot start or exits non-zero.
std::optional<std::string> simctl(const std::vector<std::string>& args);

std::vector<Device> unavailable_devices();
std::vector<Runtime> runtimes();  // largest first
// The same read from the tool's JSON output.
std::vector<Device> parse_unavailable_devices(std::string_view simctl_output);
std::vector<Runtime> parse_runtimes(std::string_view simctl_output);

scan::CategoryData scan_simulators();

// Removes one device ("simctl://UDID") or runtime ("simctl-runtime://ID").
base::Status clean(const std::string& path);

}  // namespace simulators
