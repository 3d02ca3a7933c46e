// Property-list files for tests, written with libplist in either format.
//
//   support::write_string_plist(app + "/Contents/Info.plist",
//       {{"CFBundleIdentifier", "com.apple.InstallAssistant.Sonoma"}}, support::PlistFormat::Binary);
#pragma once

#include <plist/plist.h>

#include <string>
#include <utility>
#include <vector>

namespace support {

enum class PlistFormat { Xml, Binary };

inline constexpr PlistFormat kPlistFormats[] = {PlistFormat::Xml, PlistFormat::Binary};

// Writes `root` (still owned by the caller) to `path`, creating missing
// parent folders.
void write_plist(const std::string& path, plist_t root, PlistFormat format);

// A top-level dictionary of string values, in the given order.
void write_string_plist(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                        PlistFormat format);

}  // namespace support
