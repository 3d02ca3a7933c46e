#include "app/volumes.h"

#include <algorithm>

#include "app/disk_status.h"
#include "app/prescan.h"
#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "platform/platform.h"
#include "scan/path_rules.h"

namespace volumes {

namespace {
// diskutil runs on the shell's main thread (the volume list).
constexpr std::chrono::seconds kToolLimit{10};

// Components as path comparison sees them; a leading "." stays for a
// relative path, other "." components and empty pieces go.
std::vector<std::string_view> components(std::string_view p, bool* absolute) {
  *absolute = !p.empty() && p[0] == '/';
  std::vector<std::string_view> out;
  for (size_t i = 0; i <= p.size();) {
    size_t j = std::min(p.find('/', i), p.size());
    std::string_view c = p.substr(i, j - i);
    bool leading_dot = c == "." && i == 0;  // "./a" is not "a"
    if (!c.empty() && (c != "." || leading_dot)) out.push_back(c);
    i = j + 1;
  }
  return out;
}

bool matches_any(std::string_view path, const std::vector<std::string>& list) {
  for (const auto& p : list)
    if (same_path(path, p)) return true;
  return false;
}

bool is_attached_drive(const std::string& path) {
  const auto& drives = platform::services().drive_roots;
  return drives && matches_any(path, drives());
}

}  // namespace

base::Json to_json(const VolumeInfo& v) {
  base::Json j = base::Json::object();
  j["path"] = base::text(v.path);
  j["name"] = base::text(v.name);
  j["isStartup"] = v.is_startup;
  j["isExternal"] = v.is_external;
  j["total"] = v.total;
  j["free"] = v.free;
  j["selected"] = v.selected;
  return j;
}

std::vector<std::string> VolumeSelection::get() {
  auto g = paths.lock();
  if (!g) return {};
  return **g;
}

bool same_path(std::string_view a, std::string_view b) {
  bool abs_a, abs_b;
  auto ca = components(a, &abs_a);
  auto cb = components(b, &abs_b);
  return abs_a == abs_b && ca == cb;
}

std::optional<std::string> describe(std::string_view output, std::string_view key) {
  for (const std::string& raw : base::split_lines(output)) {
    std::string line = base::trim(raw);
    if (!base::starts_with(line, key)) continue;
    size_t colon = line.find(':', key.size());
    if (colon == std::string::npos) continue;
    std::string value = base::trim(std::string_view(line).substr(colon + 1));
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::string selection_text(const std::vector<std::string>& paths) {
  base::Json arr = base::Json::array();
  for (const auto& p : paths) arr.push_back(base::text(p));
  return base::dump_json_pretty(arr);
}

std::optional<std::vector<std::string>> parse_selection(std::string_view text) {
  base::Json j = base::parse_json(text);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : j) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

base::Result<std::string> config_path(const app::App& app) { return prescan::data_file(app, kSelectionFile); }

std::vector<std::string> load_selection(const app::App& app) {
  auto path = config_path(app);
  if (!path) return {};
  auto bytes = base::read_regular_file(*path, prescan::kMaxConfigBytes);
  if (!bytes) return {};
  return parse_selection(*bytes).value_or(std::vector<std::string>{});
}

namespace {

// Which tools still answer: one that did not finish is not asked again for
// the same list (it is made on the shell's main thread).
struct Answering {
  bool diskutil = true;
  bool df = true;
};

// `attached`: the drive is mounted where this system mounts removable and
// external drives, so it is external unless the disk itself says otherwise.
VolumeInfo info_asking(const std::string& path, bool is_startup, bool selected, bool attached, Answering& tools) {
  VolumeInfo v;
  v.path = path;
  v.is_startup = is_startup;
  v.selected = selected;
  v.is_external = attached;
  std::string fallback = base::file_name(path);
  if (fallback.empty()) fallback = same_path(path, "/") ? platform::texts().system_disk_name : path;
  if (fallback.empty()) fallback = path;
  v.name = base::lossy_utf8(fallback);

  if (tools.diskutil) {
    base::ToolOptions opts;
    opts.timeout = kToolLimit;
    base::ToolRun run = base::run_tool("diskutil", {"info", path}, opts);
    if (run.completed()) {
      std::string text = base::lossy_utf8(run.out);
      if (auto name = describe(text, "Volume Name")) v.name = *name;
      if (auto location = describe(text, "Device Location")) v.is_external = base::ascii_lower(*location) == "external";
    } else if (run.started) {
      tools.diskutil = false;
    }
  }
  if (tools.df) {
    if (auto usage = disk_status::read_disk_status_at(path)) {
      v.total = usage->total;
      v.free = usage->free;
    } else if (usage.error().kind == disk_status::DfError::Kind::NoAnswer) {
      tools.df = false;
    }
  }
  return v;
}

}  // namespace

VolumeInfo info_for(const std::string& path, bool is_startup, bool selected) {
  Answering tools;
  return info_asking(path, is_startup, selected, is_attached_drive(path), tools);
}

std::vector<VolumeInfo> list_volumes(const app::App& app) {
  std::vector<std::string> chosen = app.volumes ? app.volumes->get() : std::vector<std::string>{};
  std::vector<VolumeInfo> out;
  Answering tools;
  const auto& drives = platform::services().drive_roots;
  const std::vector<std::string> attached = drives ? drives() : std::vector<std::string>{};
  out.push_back(info_asking("/", true, true, false, tools));
  for (const auto& root : scan::scannable_volume_roots())
    out.push_back(info_asking(root, false, matches_any(root, chosen), matches_any(root, attached), tools));
  return out;
}

base::Status set_selected_volumes(const app::App& app, const std::vector<std::string>& requested) {
  std::vector<std::string> roots = scan::scannable_volume_roots();
  std::vector<std::string> kept;
  for (const auto& p : requested)
    if (!same_path(p, "/") && matches_any(p, roots)) kept.push_back(p);

  if (app.volumes) {
    if (auto g = app.volumes->paths.lock()) **g = kept;
  }

  auto path = config_path(app);
  if (!path) return base::err(path.error());
  return base::write_file_atomic(*path, selection_text(kept));
}

std::vector<std::string> selected_roots(const app::App& app) {
  std::vector<std::string> chosen = app.volumes ? app.volumes->get() : std::vector<std::string>{};
  if (chosen.empty()) return {};
  std::vector<std::string> out;
  for (const auto& root : scan::scannable_volume_roots())
    if (matches_any(root, chosen)) out.push_back(root);
  return out;
}

}  // namespace volumes
