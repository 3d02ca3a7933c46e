#include "app/disk_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "platform/platform.h"

namespace {
// These tools answer commands on the shell's main thread.
constexpr std::chrono::seconds kQuickToolLimit{10};
}  // namespace

namespace disk_status {

namespace {

// The JavaScript for Automation query: the startup volume's available
// capacity for important usage (free space plus what macOS would purge).
constexpr const char* kPurgeableQuery =
    "ObjC.import('Foundation'); $.NSURL.fileURLWithPath('/').resourceValuesForKeysError(["
    "'NSURLVolumeAvailableCapacityForImportantUsageKey'], null).objectForKey("
    "'NSURLVolumeAvailableCapacityForImportantUsageKey').js";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Unsigned decimal with an optional leading "+", nothing else.
base::Result<uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return base::err("invalid digit found in string");
  uint64_t v = 0;
  bool overflow = false;
  for (char c : s) {
    if (c < '0' || c > '9') return base::err("invalid digit found in string");
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
    if (!overflow) v = v * 10 + d;
  }
  if (overflow) return base::err("number too large to fit in target type");
  return v;
}

uint64_t blocks_to_bytes(uint64_t blocks) {
  if (blocks > std::numeric_limits<uint64_t>::max() / 1024) return std::numeric_limits<uint64_t>::max();
  return blocks * 1024;
}

// A decimal floating-point number as a whole text: optional sign, digits
// with an optional fraction, optional exponent; or inf/infinity/nan.
bool is_decimal_float(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string rest = base::ascii_lower(s.substr(i));
  if (rest == "inf" || rest == "infinity" || rest == "nan") return true;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

base::Result<DiskUsage> parse_df_output(std::string_view output) {
  std::vector<std::string> lines = base::split_lines(base::lossy_utf8(output));
  if (lines.size() < 2) return base::err(kDiskParseFailed);
  std::vector<std::string_view> fields = fields_of(lines[1]);
  if (fields.size() < 4) return base::err(kDiskParseFailed);
  auto size_blocks = parse_u64(fields[1]);
  if (!size_blocks) return base::err("Parse error: " + size_blocks.error());
  auto avail_blocks = parse_u64(fields[3]);
  if (!avail_blocks) return base::err("Parse error: " + avail_blocks.error());
  DiskUsage u;
  u.total = blocks_to_bytes(*size_blocks);
  u.free = blocks_to_bytes(*avail_blocks);
  u.used = u.free > u.total ? 0 : u.total - u.free;
  u.percentage_used = static_cast<double>(u.used) / static_cast<double>(u.total) * 100.0;
  return u;
}

base::Result<DiskUsage, DfError> read_disk_status_at(const std::string& path) {
  base::ToolOptions opts;
  opts.timeout = kQuickToolLimit;
  base::ToolRun run = base::run_tool("df", {"-k", path}, opts);
  if (!run.started) return DfError{DfError::Kind::NotStarted, run.start_error};
  if (!run.completed()) return DfError{DfError::Kind::NoAnswer, kNoAnswer};
  auto usage = parse_df_output(run.out);
  if (!usage) return DfError{DfError::Kind::BadOutput, usage.error()};
  return *usage;
}

uint64_t parse_purgeable(std::string_view output, uint64_t free_bytes) {
  std::string text = base::trim(base::lossy_utf8(output));
  if (!is_decimal_float(text)) return 0;
  double v = std::strtod(text.c_str(), nullptr);
  uint64_t capacity;
  if (std::isnan(v) || v <= 0) {
    capacity = 0;
  } else if (v >= 18446744073709551616.0) {
    capacity = std::numeric_limits<uint64_t>::max();
  } else {
    capacity = static_cast<uint64_t>(v);
  }
  return capacity > free_bytes ? capacity - free_bytes : 0;
}

uint64_t purgeable_bytes(uint64_t free_bytes) {
  base::ToolOptions opts;
  opts.timeout = kQuickToolLimit;
  base::ToolRun run = base::run_tool("osascript", {"-l", "JavaScript", "-e", kPurgeableQuery}, opts);
  if (!run.success()) return 0;
  return parse_purgeable(run.out, free_bytes);
}


base::Json to_json(const DiskStatus& s) {
  base::Json j = base::Json::object();
  j["total"] = s.total;
  j["free"] = s.free;
  j["used"] = s.used;
  if (std::isfinite(s.percentage_used)) {
    j["percentageUsed"] = s.percentage_used;
  } else {
    j["percentageUsed"] = nullptr;
  }
  j["purgeable"] = s.purgeable;
  return j;
}

base::Result<DiskStatus> get_disk_status() {
  auto usage = read_disk_status_at(measured_disk());
  if (!usage) return base::err(usage.error().text);
  DiskStatus s;
  s.total = usage->total;
  s.free = usage->free;
  s.used = usage->used;
  s.percentage_used = usage->percentage_used;
  s.purgeable = purgeable_bytes(usage->free);
  return s;
}

std::string measured_disk() {
  const auto& hook = platform::services().measured_disk;
  std::string path = hook ? hook() : std::string();
  return path.empty() ? std::string("/") : path;
}

bool has_full_disk_access() {
  const auto& hook = platform::services().has_full_disk_access;
  return hook ? hook() : true;
}

base::Status open_full_disk_access_settings() {
  const auto& hook = platform::services().open_full_disk_access_settings;
  if (!hook) return base::err(platform::kNoFullDiskAccessText);
  return hook();
}

bool macos_has_full_disk_access() {
  const char* home = std::getenv("HOME");
  if (!home) return false;
  std::string db = base::join(base::join(home, "Library/Application Support/com.apple.TCC"), "TCC.db");
  // Opened only, never read, and without waiting: a named pipe put in its
  // place must not hold the command.
  int fd = ::open(db.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

base::Status macos_open_full_disk_access_settings() {
  base::ToolOptions opts;
  opts.capture = false;
  opts.timeout = kQuickToolLimit;
  base::ToolRun run = base::run_tool("open", {kFullDiskAccessLink}, opts);
  if (!run.started) return base::err("Could not open System Settings: " + run.start_error);
  if (run.timed_out) return base::err("Could not open System Settings: it did not answer");
  return base::Status::success();
}

}  // namespace disk_status
