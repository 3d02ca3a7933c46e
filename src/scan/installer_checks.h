// Two yes-or-no tests about Apple software: whether Xcode is installed, and
// whether a path is a macOS installer app in "/Applications". The catalogue,
// the simulator and device-file finders and the removal whitelist use them.
// Neither reports an error: whatever cannot be read answers false.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace installer_checks {

// True for "/Applications/Install macOS <name>.app" (the parent compared
// component by component, so a trailing "/" is fine) whose
// Contents/Info.plist is a dictionary with a "CFBundleIdentifier" string
// beginning "com.apple.InstallAssistant". Keeps no state; safe to call from
// the cleaning path at any time.
bool is_macos_installer_app(std::string_view path);

// The same test against another applications folder (tests).
bool is_macos_installer_app_in(std::string_view path, std::string_view applications_dir);

// True when `xcode-select -p` prints a path holding ".app/Contents/Developer"
// (its exit status is not looked at), or else when "/Applications" or
// "/System/Applications" holds an entry named "Xcode….app".
bool xcode_is_installed();

// The same test with other application folders (tests).
bool xcode_is_installed_in(const std::vector<std::string>& app_dirs);

}  // namespace installer_checks
