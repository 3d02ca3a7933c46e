/*
 * Turns the JSON that simctl prints into two cleanable groups, unavailable devices and deletable
 * runtimes, and deletes one entry at a time. scan_simulators runs the list commands, the parse
 * functions filter their output, and each entry that remains gets a path made of a scheme prefix
 * and its identifier. clean takes such a path back and picks the simctl delete command by the
 * prefix. Both directions apply is_identifier, so a listed entry has a path that clean accepts,
 * while the bare prefix that stands for a whole group is refused. Failing tools and malformed JSON
 * give empty lists, not errors.
 */
#include "finders/simulators.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "scan/installer_checks.h"
#include "scan/explanations.h"
#include "scan/walks.h"

namespace simulators {

namespace {

// The prefixes tell the two kinds apart in clean. Neither is the beginning of the other, as they
// differ right after "simctl" (":" against "-"), so the order of the tests there does not matter.
constexpr std::string_view kDevicePrefix = "simctl://";
constexpr std::string_view kRuntimePrefix = "simctl-runtime://";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Looks only at the end of the identifier, so com.apple.platform.iphonesimulator gives iOS. A
// missing, non-string or unknown value falls back to the generic word.
std::string platform_name(const base::Json& runtime) {
  auto it = runtime.find("platformIdentifier");
  if (it == runtime.end() || !it->is_string()) return "Simulator";
  const std::string id = it->get<std::string>();
  if (base::ends_with(id, "iphonesimulator")) return "iOS";
  if (base::ends_with(id, "watchsimulator")) return "watchOS";
  if (base::ends_with(id, "appletvsimulator")) return "tvOS";
  if (base::ends_with(id, "xrsimulator")) return "visionOS";
  return "Simulator";
}

std::string string_field(const base::Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Members of a JSON object in ascending byte order of their keys.
std::vector<std::pair<std::string, const base::Json*>> sorted_members(const base::Json& obj) {
  // The pointers lead into obj, so the parsed document must outlive the returned vector; the keys
  // are copies.
  std::vector<std::pair<std::string, const base::Json*>> v;
  for (auto it = obj.begin(); it != obj.end(); ++it) v.emplace_back(it.key(), &it.value());
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return v;
}

scan::CategoryItem group(const char* name, std::string path, std::vector<scan::SubItem> subs, scan::Reclaim r) {
  scan::CategoryItem item;
  item.category_name = name;
  item.path = std::move(path);
  // The sum has to be taken before subs is moved into the item below.
  for (const auto& s : subs) item.size = scan::add_sizes(item.size, s.size);
  item.sub_items = std::move(subs);
  item.explanation = explanations::for_category(name);
  item.reclaim = r;
  return item;
}

}  // namespace

bool is_identifier(std::string_view s) {
  // The dashes split the text into runs of 8, 4, 4, 4 and 12 hexadecimal digits, in either letter
  // case.
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
    } else if (!is_hex(s[i])) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> simctl(const std::vector<std::string>& args) {
  std::vector<std::string> full{"simctl"};
  full.insert(full.end(), args.begin(), args.end());
  base::ToolRun run = base::run_tool("xcrun", full);
  // The exit status and standard error are dropped here, so callers word their own message.
  if (!run.success()) return std::nullopt;
  return base::lossy_utf8(run.out);
}

std::vector<Device> unavailable_devices() {
  auto text = simctl({"list", "devices", "unavailable", "-j"});
  return text ? parse_unavailable_devices(*text) : std::vector<Device>{};
}

std::vector<Device> parse_unavailable_devices(std::string_view text) {
  std::vector<Device> out;
  base::Json j = base::parse_json(text);
  if (j.is_discarded() || !j.is_object()) return out;
  auto devices = j.find("devices");
  if (devices == j.end() || !devices->is_object()) return out;
  // The members are arrays of devices. Going through them in key order gives the same result order
  // for the same content.
  for (const auto& [key, value] : sorted_members(*devices)) {
    if (!value->is_array()) continue;
    for (const auto& d : *value) {
      if (!d.is_object()) continue;
      auto avail = d.find("isAvailable");
      // Only an explicit true drops a device. A missing or non-boolean isAvailable keeps it, as
      // the command already asked for unavailable devices alone.
      if (avail != d.end() && avail->is_boolean() && avail->get<bool>()) continue;
      auto udid = d.find("udid");
      auto name = d.find("name");
      if (udid == d.end() || !udid->is_string() || !is_identifier(udid->get<std::string>())) continue;
      if (name == d.end() || !name->is_string()) continue;
      // The reported path is the data folder inside the device's own folder. Cutting the ending
      // turns /D/X/data into /D/X, so the measured size covers the whole device. Without a
      // dataPath the folder stays empty and scan_simulators counts 0 bytes.
      std::string folder = string_field(d, "dataPath");
      while (base::ends_with(folder, "/data")) folder.resize(folder.size() - 5);
      out.push_back(Device{udid->get<std::string>(), name->get<std::string>(), folder});
    }
  }
  return out;
}

std::vector<Runtime> runtimes() {
  auto text = simctl({"runtime", "list", "-j"});
  return text ? parse_runtimes(*text) : std::vector<Runtime>{};
}

std::vector<Runtime> parse_runtimes(std::string_view text) {
  std::vector<Runtime> out;
  base::Json j = base::parse_json(text);
  if (j.is_discarded() || !j.is_object()) return out;
  for (const auto& [key, value] : sorted_members(j)) {
    const base::Json& r = *value;
    if (!r.is_object()) continue;
    auto del = r.find("deletable");
    // The default is the reverse of the one for devices: a runtime without an explicit true is
    // left out.
    if (del == r.end() || !del->is_boolean() || !del->get<bool>()) continue;
    auto idv = r.find("identifier");
    // The member's key stands in for a missing identifier field, and whichever is used must still
    // pass is_identifier.
    std::string id = idv != r.end() && idv->is_string() ? idv->get<std::string>() : key;
    if (!is_identifier(id)) continue;
    std::string name = platform_name(r) + " " + string_field(r, "version") + " (" + string_field(r, "build") + ")";
    // An absent version leaves two blanks side by side: "iOS  (21A)" is reduced to "iOS (21A)".
    // The search starts again after each replacement, so longer runs also shrink to one blank.
    for (size_t pos; (pos = name.find("  ")) != std::string::npos;) name.replace(pos, 2, " ");
    uint64_t size = 0;
    auto sz = r.find("sizeBytes");
    // A missing, fractional or negative size counts as 0. The signed branch keeps a negative
    // number from wrapping to a huge unsigned one.
    if (sz != r.end() && sz->is_number_unsigned()) size = sz->get<uint64_t>();
    else if (sz != r.end() && sz->is_number_integer() && sz->get<int64_t>() >= 0) size = sz->get<int64_t>();
    out.push_back(Runtime{id, name, size});
  }
  // The sort is stable, so runtimes of equal size keep their key order.
  std::stable_sort(out.begin(), out.end(), [](const Runtime& a, const Runtime& b) { return a.size > b.size; });
  return out;
}

scan::CategoryData scan_simulators() {
  scan::CategoryData data;
  // Returns before xcrun is run at all.
  if (!installer_checks::xcode_is_installed()) return data;
  auto devices = unavailable_devices();
  if (!devices.empty()) {
    std::vector<scan::SubItem> subs;
    for (const auto& d : devices) {
      uint64_t size = d.data_folder.empty() ? 0 : scan::simple_dir_size_bounded(d.data_folder, 0);
      subs.push_back(scan::SubItem{d.name, std::string(kDevicePrefix) + d.udid, size, "directory", ""});
    }
    data.items.push_back(group("Unavailable Simulators", std::string(kDevicePrefix), std::move(subs),
                               scan::Reclaim::Free));
  }
  auto rts = runtimes();
  if (!rts.empty()) {
    std::vector<scan::SubItem> subs;
    for (const auto& r : rts)
      subs.push_back(scan::SubItem{r.name, std::string(kRuntimePrefix) + r.identifier, r.size, "directory", ""});
    // Runtime sizes are the ones simctl reports, while device sizes are measured on disk.
    data.items.push_back(
        group("Simulator Runtimes", std::string(kRuntimePrefix), std::move(subs), scan::Reclaim::Costly));
  }
  for (const auto& item : data.items) data.size = scan::add_sizes(data.size, item.size);
  return data;
}

base::Status clean(const std::string& path) {
  std::string_view p = path;
  // The identifier must be the whole rest of the path. This matters because simctl delete also
  // takes words such as "all", which would remove far more than one device.
  if (base::starts_with(p, kDevicePrefix) && is_identifier(p.substr(kDevicePrefix.size()))) {
    if (!simctl({"delete", std::string(p.substr(kDevicePrefix.size()))}))
      return base::err("Xcode couldn't remove this simulator. Quit Xcode and Simulator, then clean again.");
    return base::Status::success();
  }
  if (base::starts_with(p, kRuntimePrefix) && is_identifier(p.substr(kRuntimePrefix.size()))) {
    if (!simctl({"runtime", "delete", std::string(p.substr(kRuntimePrefix.size()))}))
      return base::err(
          "Xcode couldn't remove this simulator runtime. Quit Xcode and Simulator, then clean again.");
    return base::Status::success();
  }
  if (base::starts_with(p, kRuntimePrefix)) return base::err("Unrecognised simulator runtime.");
  return base::err("Unrecognised simulator.");
}

}  // namespace simulators
