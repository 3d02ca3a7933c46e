#include "finders/docker_data.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "base/json.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "platform/platform.h"
#include "scan/explanations.h"

namespace docker_data {

namespace {

std::mutex g_mu;
std::vector<std::string> g_locations;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::optional<std::string> executable() {
  std::vector<std::string> locations;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    locations = g_locations.empty() ? default_locations() : g_locations;
  }
  for (const auto& p : locations) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0) return p;
  }
  // Linux packages install it elsewhere (/usr/bin); found once as an
  // absolute path, then run like the others.
  const auto& find = platform::services().find_installed_tool;
  return find ? find("docker") : std::nullopt;
}

std::vector<base::Json> json_lines(const std::string& out) {
  std::vector<base::Json> v;
  for (const auto& line : base::split_lines(out)) {
    base::Json j = base::parse_json(line);
    if (!j.is_discarded() && j.is_object()) v.push_back(std::move(j));
  }
  return v;
}

scan::CategoryItem finding(const char* name, const char* path, uint64_t bytes, scan::Reclaim reclaim) {
  scan::CategoryItem item;
  item.category_name = name;
  item.path = path;
  item.size = bytes;
  item.sub_items.push_back(scan::SubItem{name, path, bytes, "directory", ""});
  item.explanation = explanations::for_category(name);
  item.reclaim = reclaim;
  return item;
}

}  // namespace

std::vector<std::string> default_locations() {
  return {"/usr/local/bin/docker", "/opt/homebrew/bin/docker",
          "/Applications/Docker.app/Contents/Resources/bin/docker"};
}

void set_locations_for_test(std::vector<std::string> locations) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_locations = std::move(locations);
}

std::optional<std::string> docker(const std::vector<std::string>& args, unsigned limit_seconds) {
  auto exe = executable();
  if (!exe) return std::nullopt;
  // The runner keeps the child in its own process group, reads its output
  // with poll in 100 ms steps and, past the limit, kills the whole group and
  // reaps it.
  base::ToolOptions opts;
  opts.timeout = std::chrono::seconds(limit_seconds);
  base::ToolRun run = base::run_tool(*exe, args, opts);
  if (!run.success()) return std::nullopt;
  if (!base::is_valid_utf8(run.out)) return std::nullopt;
  return run.out;
}

uint64_t parse_size(std::string_view text) {
  std::string t = base::trim(text);
  size_t letter = 0;
  while (letter < t.size() && !is_ascii_letter(t[letter])) ++letter;
  std::string number = base::trim(std::string_view(t).substr(0, letter));
  std::string unit = base::trim(std::string_view(t).substr(letter));
  if (number.empty()) return 0;
  // A plain decimal number: digits with at most one point, an optional sign.
  size_t i = 0;
  if (number[i] == '+' || number[i] == '-') ++i;
  bool digits = false, point = false;
  for (; i < number.size(); ++i) {
    char c = number[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return 0;
    }
  }
  if (!digits) return 0;
  double value = std::strtod(number.c_str(), nullptr);
  for (char& c : unit)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  double factor;
  if (unit.empty() || unit == "B") factor = 1;
  else if (unit == "KB") factor = 1e3;
  else if (unit == "MB") factor = 1e6;
  else if (unit == "GB") factor = 1e9;
  else if (unit == "TB") factor = 1e12;
  else return 0;
  double bytes = value * factor;
  if (std::isnan(bytes) || bytes < 0) return 0;
  if (bytes >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(bytes);
}

std::pair<uint64_t, uint64_t> reclaimable() {
  // With no engine to reach, the client would only fail: it is not started.
  const auto& may_answer = platform::services().docker_engine_may_answer;
  if (may_answer && !may_answer()) return {0, 0};
  auto cache_out = docker({"system", "df", "--format", "{{json .}}"}, 10);
  if (!cache_out) return {0, 0};
  uint64_t dangling = 0;
  if (auto images = docker({"images", "--filter", "dangling=true", "--format", "{{json .}}"}, 10)) {
    for (const auto& j : json_lines(*images)) {
      auto it = j.find("Size");
      if (it != j.end() && it->is_string()) dangling = scan::add_sizes(dangling, parse_size(it->get<std::string>()));
    }
  }
  for (const auto& j : json_lines(*cache_out)) {
    auto type = j.find("Type");
    if (type == j.end() || !type->is_string() || type->get<std::string>() != "Build Cache") continue;
    uint64_t cache = 0;
    auto rec = j.find("Reclaimable");
    if (rec != j.end() && rec->is_string()) {
      std::string s = rec->get<std::string>();
      cache = parse_size(s.substr(0, s.find(' ')));
    }
    return {cache, dangling};
  }
  return {0, dangling};
}

scan::CategoryData scan_docker_data() {
  auto [cache, dangling] = reclaimable();
  scan::CategoryData data;
  if (cache > 0) data.items.push_back(finding("Docker Build Cache", kBuilderPath, cache, scan::Reclaim::Costly));
  if (dangling > 0)
    data.items.push_back(finding("Unused Docker Images", kDanglingPath, dangling, scan::Reclaim::Free));
  for (const auto& item : data.items) data.size = scan::add_sizes(data.size, item.size);
  return data;
}

base::Result<uint64_t> clean(const std::string& path) {
  std::vector<std::string> args;
  if (path == kDanglingPath) {
    args = {"image", "prune", "-f"};
  } else if (path == kBuilderPath) {
    args = {"builder", "prune", "-f"};
  } else {
    return base::err(kUnrecognised);
  }
  auto out = docker(args, 600);
  if (!out) return base::err(kNoResponse);
  static constexpr std::string_view kTotal = "Total reclaimed space:";
  for (const auto& line : base::split_lines(*out)) {
    if (base::starts_with(line, kTotal)) return parse_size(std::string_view(line).substr(kTotal.size()));
  }
  return uint64_t{0};
}

}  // namespace docker_data
