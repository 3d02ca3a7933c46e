// The platform's own texts: every sentence the program shows that names a
// place, setting or tool of one operating system. The macOS forms and the
// Linux readings sit side by side; the core uses the set in force
// (platform::services().texts) and hands the page the same set with the
// platform's name, so no page text hard-codes a system.
#pragma once

#include <string>

#include "base/descriptors.h"
#include "base/json.h"

namespace platform {

struct Texts {
  std::string platform;  // "macos" or "linux": also the update feed's entry to read

  // --- the core ---
  // A removal the system refused (EACCES, EPERM) at clean time.
  std::string clean_permission_denied;
  // ... because an entry, or the folder holding it, is marked unchangeable
  // (immutable or append-only); {path} stands for where that one is.
  std::string clean_unchangeable;
  // ... because a folder of the user's own has no write permission for its
  // owner; {path} stands for that folder, or the top of the tree it lies in.
  std::string clean_read_only;
  // Emptying the Trash freed nothing and entries failed.
  std::string empty_trash_blocked;
  // The low-space notice's body.
  std::string low_space_notice_body;
  // The disk picker's name for "/" when the disk itself tells none.
  std::string system_disk_name;
  // What a set of duplicate files is, and why removing a copy may free less
  // than it shows.
  std::string duplicates_explanation;
  // Go Module Cache's explanation where what removing the read-only tree Go
  // leaves takes is not as the catalogue's own text says; empty: that text.
  std::string go_module_cache_explanation;

  // --- the page (sent as JSON, keys in camelCase) ---
  std::string theme_card_text;
  // Whether the system has a Full Disk Access permission at all; without
  // one the row states that and offers no button.
  bool has_full_disk_access_setting = true;
  std::string full_disk_access_title;
  std::string full_disk_access_granted;      // the row's description when granted
  std::string full_disk_access_not_granted;  // ... otherwise
  std::string full_disk_access_granted_word;
  // The "Stays inside your user folder" line: parts between backquotes are
  // set as code, and {home} stands for the home folder.
  std::string user_folder_line;
  std::string ignore_write_failures;
  // Whether local snapshots exist here; without them the switch is not offered.
  bool has_local_snapshots = true;
  std::string snapshots_badge;
  std::string snapshots_desc;
  std::string monitor_desc;
  // Added to monitor_desc when the desktop shows no tray icons; empty where
  // there is always one.
  std::string monitor_no_tray_hint;
  std::string launch_at_login_desc;
  std::string prescan_desc;
  // Follows "Couldn't change launch at login: {error}".
  std::string launch_at_login_failed_hint;
  std::string monitor_intro;
  // The success screen's line under the amount a clean freed, or moved to
  // the Trash when it freed nothing.
  std::string success_freed;
  std::string success_trashed;
  // The disk picker: its note and the meta line of the disk always scanned.
  std::string volume_picker_note;
  std::string system_disk_meta;
  // The tour's second paragraph on the storage meter; empty where the meter
  // never shows a second line.
  std::string tour_storage_note;
  // The dashboard cards' tooltips that name places of one system.
  std::string system_category_desc;
  std::string startup_items_category_desc;
  std::string apple_devices_category_desc;
  // The running-apps dialog's note: where an app that seems closed may
  // still run.
  std::string running_apps_note;
};

// The forms for macOS, as the program has always said them.
const Texts& macos_texts();
// The Linux readings of the same texts.
const Texts& linux_texts();

// The user's text for a removal or a move the system refused (EPERM,
// EACCES), chosen by what refused it (explain_denial): a mark or a
// read-only folder of the user's own, each named; `otherwise` for another
// user's item or when nothing there tells.
std::string denied_text(const Texts& t, const base::IoError& e, const std::string& otherwise);

// The page's share of a set, with the platform's name, the system's name
// and version (for the problem report) and the home folder ({home}).
base::Json page_texts_json(const Texts& t, const std::string& system, const std::string& home);

}  // namespace platform
