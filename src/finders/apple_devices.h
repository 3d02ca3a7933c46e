// iPhone and iPad files and macOS installers: local device backups (the
// newest of each device flagged), downloaded iOS firmware, and installer
// apps in /Applications. The installer test itself is in installer_checks.h.
#pragma once

#include <string>
#include <vector>

#include "scan/installer_checks.h"
#include "scan/records.h"

namespace apple_devices {

inline constexpr const char* kLatestForDevice = "Latest for this device";
inline constexpr const char* kDefaultDeviceName = "iPhone or iPad";

struct Backup {
  std::string path;
  std::string name;     // "Device Name", or "iPhone or iPad"
  std::string date;     // "Last Backup Date" as YYYY-MM-DD (UTC), or ""
  bool latest = false;  // the newest backup of its device
};

// Backups of ~/Library/Application Support/MobileSync/Backup, newest first
// (undated last).
std::vector<Backup> find_backups(const std::string& home);

// Firmware files (".ipsw") in the "... Software Updates" folders of
// ~/Library/iTunes, in listing order.
std::vector<std::string> find_ipsw(const std::string& home);

// The macOS installer apps of an applications folder, in listing order.
std::vector<std::string> find_installers(const std::string& applications_dir = "/Applications");

// The "appleDeviceFiles" block: backups, firmware, installers, in that order.
scan::CategoryData scan(const std::string& home, const std::string& applications_dir = "/Applications");

}  // namespace apple_devices
