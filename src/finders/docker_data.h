// Docker data: the build cache and dangling images, found and reclaimed
// through the Docker command-line tool, which is taken from three fixed
// install locations, else from where the platform installs tools (on Linux
// the search path's absolute folders; on macOS nowhere else).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "scan/records.h"

namespace docker_data {

inline constexpr const char* kBuilderPath = "docker://builder";
inline constexpr const char* kDanglingPath = "docker://dangling-images";
inline constexpr const char* kUnrecognised = "Unrecognised Docker item.";
inline constexpr const char* kNoResponse = "Docker didn't respond. Start Docker Desktop, then clean again.";

// "/usr/local/bin/docker", "/opt/homebrew/bin/docker",
// "/Applications/Docker.app/Contents/Resources/bin/docker".
std::vector<std::string> default_locations();
// Replaces the install locations (tests); an empty list restores the defaults.
void set_locations_for_test(std::vector<std::string> locations);

// Runs the tool with a time limit in seconds: its standard output when it
// exited 0 in time with valid UTF-8 output, else nothing.
std::optional<std::string> docker(const std::vector<std::string>& args, unsigned limit_seconds);

// A size text such as "1.2GB" or "12.5 MB" in decimal units; 0 when unreadable.
uint64_t parse_size(std::string_view text);

// (build-cache bytes, dangling-image bytes); (0, 0) without asking the tool
// where the platform finds no engine that may answer.
std::pair<uint64_t, uint64_t> reclaimable();

scan::CategoryData scan_docker_data();

// Bytes Docker reports as reclaimed, or the error text for the user.
base::Result<uint64_t> clean(const std::string& path);

}  // namespace docker_data
