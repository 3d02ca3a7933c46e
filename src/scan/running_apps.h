// Which of the apps behind a set of findings are running now, so the user
// can quit them before cleaning. Every failure to find out reads as "not
// running".
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace running_apps {

struct AppEntry {
  std::vector<const char*> item_names;     // category display names, matched exactly
  std::vector<const char*> bundle_ids;     // lower case; one ending in "." is a prefix
  std::vector<const char*> process_names;  // looked up with `pgrep -x` when no id matched
};

// The 50 apps, in their fixed order.
const std::vector<AppEntry>& app_entries();

// The lower-cased bundle identifiers in `lsappinfo list` output; empty when
// the output is not valid UTF-8.
std::set<std::string> parse_bundle_ids(std::string_view lsappinfo_output);

// The bundle identifiers of the running apps (from `lsappinfo list`); empty
// when they cannot be read.
std::set<std::string> running_bundle_ids();

// The names whose app is running, in the order given, each once.
std::vector<std::string> check_running_apps(const std::vector<std::string>& names);

}  // namespace running_apps
