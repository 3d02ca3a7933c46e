#include "app/seen_drives.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "app/prescan.h"
#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/platform.h"

namespace seen_drives {

namespace {

// A scan and a listing may both be recording: each reads, changes and
// writes the whole file.
std::mutex& file_mutex() {
  static std::mutex mu;
  return mu;
}

base::Json entries_json(const std::vector<Seen>& list) {
  base::Json arr = base::Json::array();
  for (const auto& s : list) {
    base::Json e = base::Json::object();
    e["path"] = base::text(s.path);
    e["identity"] = base::text(s.identity);
    arr.push_back(std::move(e));
  }
  return arr;
}

// Nothing unless an array of at most `limit` {path, identity} objects of
// non-empty texts.
std::optional<std::vector<Seen>> entries_of(const base::Json& j, size_t limit) {
  if (!j.is_array() || j.size() > limit) return std::nullopt;
  std::vector<Seen> out;
  for (const auto& e : j) {
    if (!e.is_object()) return std::nullopt;
    auto path = e.find("path");
    auto identity = e.find("identity");
    if (path == e.end() || identity == e.end() || !path->is_string() || !identity->is_string()) return std::nullopt;
    Seen s{path->get<std::string>(), identity->get<std::string>()};
    if (s.path.empty() || s.path[0] != '/' || s.identity.empty()) return std::nullopt;
    out.push_back(std::move(s));
  }
  return out;
}

// The record with the file's lock held; `text`, when given, gets the
// file's text as read (empty when there is none).
removal::SeenDrives load_locked(const app::App& app, std::string* text = nullptr) {
  auto path = prescan::data_file(app, kFile);
  if (!path) return {};
  auto bytes = base::read_regular_file(*path, prescan::kMaxConfigBytes);
  if (!bytes) return {};
  if (text) *text = *bytes;
  return parse_record(*bytes);
}

// Written only when its text changes: a scan that saw what the last one saw
// (every scan of a machine without drives) waits on no flush to the disk.
void save_locked(const app::App& app, const removal::SeenDrives& seen, const std::string& was) {
  std::string text = record_text(seen);
  if (text == was) return;
  if (auto path = prescan::data_file(app, kFile)) (void)base::write_file_atomic(*path, text);
}

}  // namespace

std::string identity_of(const std::string& root) {
  const auto& identify = platform::services().mounting_identity;
  if (!identify) return "";
  base::Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return fd.valid() ? identify(fd.get()) : "";
}

std::optional<std::string> drive_of(const std::string& path, const std::vector<std::string>& roots) {
  for (const auto& r : roots)
    if (path == r || base::strictly_under(path, r)) return r;
  return std::nullopt;
}

std::string record_text(const removal::SeenDrives& seen) {
  base::Json j = base::Json::object();
  j["scanned"] = entries_json(seen.scanned);
  j["explored"] = entries_json(seen.explored);
  return base::dump_json_pretty(j);
}

removal::SeenDrives parse_record(std::string_view text) {
  base::Json j = base::parse_json(text);
  if (j.is_discarded() || !j.is_object()) return {};
  auto scanned = j.find("scanned");
  auto explored = j.find("explored");
  if (scanned == j.end() || explored == j.end()) return {};
  auto s = entries_of(*scanned, kMaxDrives);
  auto e = entries_of(*explored, kMaxListings);
  if (!s || !e) return {};
  return removal::SeenDrives{std::move(*s), std::move(*e)};
}

removal::SeenDrives load(const app::App& app) {
  std::lock_guard<std::mutex> lock(file_mutex());
  return load_locked(app);
}

void record_scan(const app::App& app, const std::vector<std::string>& roots, const std::vector<Seen>& at_start) {
  std::vector<Seen> still;
  std::vector<Seen> now;  // each drive's identity at the end, read once
  for (const auto& s : at_start) {
    const auto root = drive_of(s.path, roots);
    if (!root || s.identity.empty() || still.size() >= kMaxDrives) continue;
    auto known = std::find_if(now.begin(), now.end(), [&](const Seen& n) { return n.path == *root; });
    if (known == now.end()) known = now.insert(now.end(), Seen{*root, identity_of(*root)});
    if (known->identity == s.identity) still.push_back(s);
  }
  std::lock_guard<std::mutex> lock(file_mutex());
  std::string was;
  removal::SeenDrives seen = load_locked(app, &was);
  seen.scanned = std::move(still);
  save_locked(app, seen, was);
}

void record_listing(const app::App& app, const std::string& root, const Seen& folder) {
  if (folder.identity.empty() || identity_of(root) != folder.identity) return;
  std::lock_guard<std::mutex> lock(file_mutex());
  std::string was;
  removal::SeenDrives seen = load_locked(app, &was);
  auto& list = seen.explored;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Seen& s) { return s.path == folder.path; }),
             list.end());
  list.push_back(folder);
  if (list.size() > kMaxListings) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kMaxListings));
  save_locked(app, seen, was);
}

}  // namespace seen_drives
