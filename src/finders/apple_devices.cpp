/*
 * Gathers three kinds of large Apple files: device backups, firmware downloads and macOS installer
 * apps. Each finder returns plain paths or records without sizes; the scan turns them into sized
 * sub-items and add_group folds each list into one category item. A folder that cannot be listed
 * yields an empty list, and a kind with nothing to show leaves no item behind.
 */
#include "finders/apple_devices.h"

#include <algorithm>
#include <set>

#include "base/descriptors.h"
#include "base/paths.h"
#include "base/plist.h"
#include "base/text.h"
#include "finders/calendar.h"
#include "finders/common/fswalk.h"
#include "scan/explanations.h"
#include "scan/walks.h"

namespace apple_devices {

namespace {

// The 4 is the length of ".app". The loop also clears a doubled ending, so "Foo.app.app" shows as
// "Foo".
std::string strip_app(std::string name) {
  while (base::ends_with(name, ".app")) name.resize(name.size() - 4);
  return name;
}

// A folder (links followed) by the quick bounded total, anything else by its
// own allocated size; 0 when its status cannot be read.
scan::SubItem sized_sub_item(std::string name, const std::string& path, std::string confidence) {
  // The size starts at 0 and stays so if the status cannot be read; add_group later drops such
  // entries.
  scan::SubItem s{std::move(name), path, 0, "file", std::move(confidence)};
  if (base::is_dir(path)) {
    s.type = "directory";
    s.size = scan::simple_dir_size_bounded(path, 0);
  } else if (auto st = fswalk::stat_nofollow(path)) {
    s.size = scan::allocated_size(*st);
  }
  return s;
}

// Empty entries go first, because the item takes its path from the front of the list, which must
// exist. After sorting, that is the path of the largest entry.
void add_group(scan::CategoryData& data, const char* label, scan::Reclaim reclaim, std::vector<scan::SubItem> subs) {
  std::erase_if(subs, [](const scan::SubItem& s) { return s.size == 0; });
  if (subs.empty()) return;
  scan::sort_largest_first(subs);
  scan::CategoryItem item;
  item.category_name = label;
  item.path = subs.front().path;
  for (const auto& s : subs) item.size += s.size;
  item.sub_items = std::move(subs);
  item.explanation = explanations::for_category(label);
  item.reclaim = reclaim;
  data.size += item.size;
  data.items.push_back(std::move(item));
}

}  // namespace

// Works in two passes: it reads every backup's Info.plist, then sorts by date and flags the newest
// per device. The device key is needed for the flag alone, so it stays in a local struct and is
// not returned.
std::vector<Backup> find_backups(const std::string& home) {
  std::string root = base::join(home, "Library/Application Support/MobileSync/Backup");
  auto entries = fswalk::names(root);
  if (!entries) return {};
  struct Keyed {
    Backup backup;
    std::string key;
  };
  std::vector<Keyed> found;
  for (const std::string& entry : *entries) {
    std::string path = base::join(root, entry);
    if (!base::is_dir(path)) continue;
    auto doc = base::read_plist_file(base::join(path, "Info.plist"));
    // A folder without a readable property list cannot be tied to a device or a date, so it is not
    // listed as a backup.
    if (!doc.ok() || !doc->is_dictionary()) continue;
    Keyed k;
    k.backup.path = path;
    const char* key_name = doc->find("Unique Identifier") ? "Unique Identifier" : "Target Identifier";
    // Lower-cased so that one device written in two letter cases is not taken for two. Backups
    // with no identifier share the empty key and count as one device.
    k.key = base::ascii_lower(doc->string_at(key_name).value_or(""));
    k.backup.name = doc->string_at("Device Name").value_or(kDefaultDeviceName);
    if (auto when = doc->date_at("Last Backup Date")) k.backup.date = calendar::utc_date(*when);
    found.push_back(std::move(k));
  }
  // YYYY-MM-DD strings sort as text in date order, and "" is smaller than any date: "2024-03-01",
  // "2023-12-31", "". Backups of the same day keep their listing order.
  std::stable_sort(found.begin(), found.end(),
                   [](const Keyed& a, const Keyed& b) { return a.backup.date > b.backup.date; });
  std::set<std::string> seen;
  std::vector<Backup> out;
  for (Keyed& k : found) {
    // insert reports true the first time a key is seen. This relies on the sort above: for one
    // device with backups from March and January, March comes first and gets the flag, January
    // does not.
    k.backup.latest = seen.insert(k.key).second;
    out.push_back(std::move(k.backup));
  }
  return out;
}

std::vector<std::string> find_ipsw(const std::string& home) {
  std::vector<std::string> out;
  std::string root = base::join(home, "Library/iTunes");
  auto entries = fswalk::names(root);
  if (!entries) return out;
  for (const std::string& entry : *entries) {
    // Matching the ending takes in a folder for each kind of device, such as "iPhone Software
    // Updates" and "iPad Software Updates".
    if (!base::ends_with(base::lossy_utf8(entry), "Software Updates")) continue;
    std::string folder = base::join(root, entry);
    auto children = fswalk::names(folder);
    if (!children) continue;
    for (const std::string& child : *children) {
      if (base::extension(child) == "ipsw") out.push_back(base::join(folder, child));
    }
  }
  return out;
}

std::vector<std::string> find_installers(const std::string& applications_dir) {
  std::vector<std::string> out;
  auto entries = fswalk::names(applications_dir);
  if (!entries) return out;
  for (const std::string& entry : *entries) {
    std::string path = base::join(applications_dir, entry);
    // The check gets a cleaned-up UTF-8 copy of the path, while the list keeps the original bytes
    // so the file can still be opened.
    if (installer_checks::is_macos_installer_app_in(base::lossy_utf8(path), applications_dir)) out.push_back(path);
  }
  return out;
}

scan::CategoryData scan(const std::string& home, const std::string& applications_dir) {
  std::vector<scan::SubItem> backups, firmware, installers;
  for (const Backup& b : find_backups(home)) {
    // Shown as "My iPad, 2024-03-01", or as the bare name when the backup has no date.
    std::string name = b.date.empty() ? b.name : b.name + ", " + b.date;
    // The flag text travels in the sub-item's confidence field, which stays empty for older
    // backups.
    backups.push_back(sized_sub_item(std::move(name), b.path, b.latest ? kLatestForDevice : ""));
  }
  for (const std::string& path : find_ipsw(home)) firmware.push_back(sized_sub_item(base::file_name(path), path, ""));
  for (const std::string& path : find_installers(applications_dir)) {
    installers.push_back(sized_sub_item(strip_app(base::lossy_utf8(base::file_name(path))), path, ""));
  }
  scan::CategoryData data;
  // The order of these calls fixes the order of the items in the block.
  add_group(data, "iPhone & iPad Backups", scan::Reclaim::Judgment, std::move(backups));
  add_group(data, "iOS Update Files", scan::Reclaim::Costly, std::move(firmware));
  add_group(data, "macOS Installers", scan::Reclaim::Judgment, std::move(installers));
  return data;
}

}  // namespace apple_devices
