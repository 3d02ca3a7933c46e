/*
 * Builds two fixed sets of user-facing wording, one for macOS and one for Linux, and turns a set
 * into what a caller can show. Each set is filled once, on first use, and shared by const
 * reference afterwards; default_services() copies the Linux one into the table that texts() reads.
 * denied_text picks the message for a refused removal and puts the path into it, while
 * page_texts_json packs the page's wording and a few platform facts into one JSON object. Both
 * take the set as a parameter, so they work the same for either platform.
 */
#include "platform/texts.h"

namespace platform {

// The lambda runs once, under the language's guard for function-local statics, so threads that
// call this at the same time share one finished set. A field left unassigned keeps the default
// from Texts; go_module_cache_explanation is such a field here, while the Linux set gives it its
// own wording. When adding a field, decide for both sets.
const Texts& macos_texts() {
  static const Texts t = [] {
    Texts m;
    m.platform = "macos";
    m.clean_permission_denied =
        "macOS blocked access. Give Tolva Full Disk Access in System Settings → Privacy & Security, then clean again.";
    // {path} is a placeholder that denied_text fills with the place that refused. Used without
    // that function, the braces would reach the user.
    m.clean_unchangeable =
        "macOS refused: {path} is locked (the uchg or uappnd flag; ls -lO shows it), so neither it nor what it holds "
        "can be removed. Unlock it in Finder's Get Info, or with chflags nouchg, and the next clean removes it.";
    // {path} stands here twice, in the explanation and in the chmod command, so the filling has to
    // replace each occurrence and not just the first.
    m.clean_read_only =
        "macOS refused: {path} is a read-only folder of your own (its write permission is off), so it cannot be "
        "changed: nothing can be removed from it, and it cannot be moved to another folder. Allow changes with "
        "chmod u+w {path}, and the next clean removes it.";
    m.empty_trash_blocked =
        "macOS blocked access to the Trash. Give Tolva Full Disk Access in System Settings → Privacy & Security, or "
        "empty the Trash from the Dock.";
    // The 1 GB figure is plain text, repeated in monitor_desc and monitor_intro and again in the
    // Linux set. It is not derived from a constant, so a change of the limit means editing all of
    // them by hand.
    m.low_space_notice_body = "Less than 1 GB free on your startup disk. Open Tolva to reclaim space.";
    m.system_disk_name = "/";
    m.duplicates_explanation =
        "Identical copies of the same file, found by comparing contents rather than names. Keep one and remove the "
        "rest — Tolva won't let you remove every copy. Removed copies go to the Trash. The size shown is what "
        "removing all but one copy frees; a copy made with Finder's Duplicate can share space with the original, so "
        "that one may free less.";
    m.theme_card_text = "Choose your preferred theme for Tolva or synchronize it with your macOS system preference.";
    // Goes to the page as hasFullDiskAccessSetting, beside the granted and not-granted wording.
    // The flag and the texts are set separately, so keep them telling the same story.
    m.has_full_disk_access_setting = true;
    m.full_disk_access_title = "Full Disk Access";
    m.full_disk_access_granted =
        "Granted. Tolva can read Desktop, Documents, and Downloads without macOS interrupting each scan.";
    m.full_disk_access_not_granted =
        "Not granted. macOS asks for Desktop, Documents, and Downloads separately on every scan. Granting it once stops "
        "those prompts — it does not let Tolva delete anything you have not chosen.";
    m.full_disk_access_granted_word = "Granted";
    m.user_folder_line =
        "Tolva only removes files inside your user folder (e.g. `/Users/username`), `/Library/Logs`, and drives you "
        "chose to scan. macOS system files are never touched.";
    m.ignore_write_failures =
        "If folders are locked or actively used by macOS processes, the scan and cleanup will skip them and continue "
        "rather than crashing or throwing an error.";
    m.has_local_snapshots = true;
    m.snapshots_badge = "Admin required";
    m.snapshots_desc =
        "Off by default. When enabled, scans reveal Time Machine local snapshots you can reclaim. Removing them needs "
        "administrator access: macOS will prompt for your password when you clean selected snapshots.";
    m.monitor_desc =
        "Closing the window keeps Tolva running in the menu bar and alerts you when free space drops below 1 GB. "
        "Enabling this also turns on launch at login.";
    // Empty because the menu bar is part of macOS; the Linux text covers desktops that show no
    // tray.
    m.monitor_no_tray_hint = "";
    m.launch_at_login_desc = "Starts Tolva hidden in the menu bar when you log in, so disk monitoring is always on.";
    m.prescan_desc =
        "While Tolva is idle it quietly measures your folder sizes in short bursts, at the lowest priority the macOS "
        "scheduler offers, so Explore Disk opens instantly instead of making you wait. Read-only, pauses during scans, "
        "and eases off on battery.";
    m.launch_at_login_failed_hint = "Check Login Items in System Settings → General.";
    m.monitor_intro =
        "Keep Tolva in the menu bar and get an alert when free space drops below 1 GB — so you can clean up before "
        "your Mac grinds to a halt. Tolva will also start at login so you're always covered. You can change this "
        "anytime in Settings.";
    // This and the next text are fragments that begin in lower case, worded to follow an amount.
    // Keep that shape when editing, in both sets.
    m.success_freed = "freed on your Mac";
    m.success_trashed = "moved to the Trash on your Mac";
    m.volume_picker_note =
        "Your startup disk is always scanned. Other drives are left untouched unless you include them here — "
        "scanning an external drive can take much longer.";
    m.system_disk_meta = "Startup disk — always scanned";
    m.tour_storage_note = "On a Mac, a second line can show space macOS frees by itself when it needs room.";
    m.system_category_desc = "macOS caches, logs, and temporary system files.";
    m.startup_items_category_desc =
        "Login items that start a program which is no longer on this Mac. They free almost no space but fail at "
        "every login.";
    m.apple_devices_category_desc = "Device backups, iOS update files, and macOS installer apps kept on this Mac.";
    m.running_apps_note =
        "Cleaning cache files while an app is running can cause errors, or the app may immediately recreate them. Quit "
        "the apps below fully (check the menu bar for a lingering icon), then check again.";
    return m;
  }();
  return t;
}

// Built the same way as macos_texts and assigns the same fields, plus go_module_cache_explanation.
// Where Linux lacks a macOS feature, the field still gets wording that says so, or an empty text
// where nothing should show, so readers of a set need no platform test of their own.
const Texts& linux_texts() {
  static const Texts t = [] {
    Texts l;
    l.platform = "linux";
    // Here a refused removal almost always means a file of another user,
    // typically root's, left by a package tool run with sudo.
    l.clean_permission_denied =
        "Linux refused: this item, or the folder that holds it, belongs to another user (often left by sudo npm or "
        "sudo pip). Change its owner back to you, for example with sudo chown, and the next clean removes it.";
    // Has the same {path} placeholder as its macOS counterpart, and denied_text picks it for the
    // same kind of refusal; only the cause and the command to undo it differ.
    l.clean_unchangeable =
        "Linux refused: {path} is marked unchangeable (immutable or append-only; lsattr shows the mark), so neither "
        "it nor what it holds can be removed. Clear the mark, for example with sudo chattr -i -a, and the next clean "
        "removes it.";
    // Only a folder the clean does not remove: the remover gives the user's
    // own read-only folders inside a tree it removes their write permission.
    l.clean_read_only =
        "Linux refused: {path} is a read-only folder of your own (its write permission is off), so it cannot be "
        "changed: nothing can be removed from it, and it cannot be moved to another folder. Allow changes with "
        "chmod u+w {path}, and the next clean removes it.";
    l.empty_trash_blocked =
        "Linux blocked access to the Trash: its items, or the folders that hold them, belong to another user. Change "
        "their owner back to you, for example with sudo chown, or empty the Trash from your file manager.";
    // Names the home folder's disk, not the system disk, because the default measured_disk hook is
    // linux_os::home_disk. The two can be different file systems, and the advice has to match the
    // one measured.
    l.low_space_notice_body =
        "Less than 1 GB free on the disk that holds your home folder. Open Tolva to reclaim space.";
    // As GNOME Files names the root file system (Other Locations, On This
    // Computer); "/" itself reads as no name at all.
    l.system_disk_name = "Computer";
    // Copies that share their blocks are made here by reflink copies, on the
    // file systems that have them.
    l.duplicates_explanation =
        "Identical copies of the same file, found by comparing contents rather than names. Keep one and remove the "
        "rest — Tolva won't let you remove every copy. Removed copies go to the Trash. The size shown is what "
        "removing all but one copy frees; a copy made as a reflink (cp --reflink, on Btrfs or XFS) can share space "
        "with the original, so that one may free less.";
    // Go leaves the tree read-only for its owner: its own write permission
    // is what removing it takes, never another user's rights.
    l.go_module_cache_explanation =
        "Go modules downloaded for your projects. Safe to remove — `go build` re-downloads what it needs; your source "
        "code is not touched. (Go marks these read-only, but they are yours: removing them needs no administrator "
        "rights.)";
    l.theme_card_text = "Choose your preferred theme for Tolva or synchronize it with your system preference.";
    l.has_full_disk_access_setting = false;
    l.full_disk_access_title = "Folder Access";
    l.full_disk_access_granted =
        "This system has no separate permission for reading your folders: Tolva reads every folder your user "
        "account can read, and nothing interrupts a scan to ask.";
    // Copies the text assigned just above, so it must stay after that assignment; placed earlier
    // it would copy the field's default. With both fields equal, the page reads the same whichever
    // of the two states it shows.
    l.full_disk_access_not_granted = l.full_disk_access_granted;
    l.full_disk_access_granted_word = "Not needed";
    // {home} is a different placeholder from {path}, and nothing in this file fills it.
    // page_texts_json passes it on as written and sends the home folder beside it under "home".
    l.user_folder_line =
        "Tolva only removes files inside your user folder (`{home}`) and drives you chose to scan. System files are "
        "never touched.";
    l.ignore_write_failures =
        "If folders are locked or actively used by other programs, the scan and cleanup will skip them and continue "
        "rather than crashing or throwing an error.";
    l.has_local_snapshots = false;
    l.snapshots_badge = "Not available";
    l.snapshots_desc =
        "Not available on this system: it keeps no local snapshots that Tolva can list or remove.";
    l.monitor_desc =
        "Closing the window keeps Tolva running in the system tray and alerts you when free space drops below 1 GB. "
        "Enabling this also turns on launch at login.";
    // The leading space belongs to the text: it lets the sentence follow another one directly,
    // while the empty macOS text adds nothing, not even a blank.
    l.monitor_no_tray_hint =
        " On a desktop that shows no system tray, start Tolva again from your applications to open its window.";
    l.launch_at_login_desc =
        "Starts Tolva hidden in the system tray when you log in, so disk monitoring is always on.";
    l.prescan_desc =
        "While Tolva is idle it quietly measures your folder sizes in short bursts, at the lowest priority the system "
        "scheduler offers, so Explore Disk opens instantly instead of making you wait. Read-only, pauses during scans, "
        "and eases off on battery.";
    l.launch_at_login_failed_hint = "Check the startup applications of your desktop's settings.";
    l.monitor_intro =
        "Keep Tolva in the system tray and get an alert when free space drops below 1 GB — so you can clean up before "
        "your computer grinds to a halt. Tolva will also start at login so you're always covered. You can change this "
        "anytime in Settings.";
    l.success_freed = "freed on your computer";
    l.success_trashed = "moved to the Trash on your computer";
    l.volume_picker_note =
        "Your system disk is always scanned. Other drives are left untouched unless you include them here — "
        "scanning an external drive can take much longer.";
    l.system_disk_meta = "System disk — always scanned";
    // The meter's second line (space the system frees by itself) never
    // shows here.
    l.tour_storage_note = "";
    l.system_category_desc = "Caches in your cache folder, logs, and temporary files.";
    l.startup_items_category_desc =
        "Startup entries that start a program which is no longer on this computer. They free almost no space but "
        "fail at every login.";
    l.apple_devices_category_desc = "iPhone and iPad backups and iOS update files kept on this computer.";
    l.running_apps_note =
        "Cleaning cache files while an app is running can cause errors, or the app may immediately recreate them. Quit "
        "the apps below fully (check the system tray for a lingering icon), then check again.";
    return l;
  }();
  return t;
}

// Chooses the wording for a failed removal. A refusal for an unchangeable or read-only place gets
// that platform text, with each {path} replaced by e.denied_at; any other failure, or one that
// names no place, gets the caller's own text unaltered. The result is a new string, so it does not
// depend on the arguments living on.
std::string denied_text(const Texts& t, const base::IoError& e, const std::string& otherwise) {
  // Starts at the caller's text, and the address doubles as the mark for "no special case
  // matched". No copy is made until a template has to be filled.
  const std::string* text = &otherwise;
  if (e.denied == base::Denied::Unchangeable) text = &t.clean_unchangeable;
  if (e.denied == base::Denied::ReadOnly) text = &t.clean_read_only;
  // Compares addresses, not contents, so a fallback that merely reads like a template is still
  // told apart from it. The empty-path test keeps a sentence with a hole in it, such as "Linux
  // refused:  is marked unchangeable", from being shown.
  if (text == &otherwise || e.denied_at.empty()) return otherwise;
  std::string out = *text;
  // The search resumes behind the inserted path, never inside it. With "/home/ann/x" (11
  // characters), the first {path} of the Linux text is found at 15 and the next search starts at
  // 26. A folder whose own name contains "{path}" is therefore left as it is; searching from the
  // start again would find it each time and never end.
  for (size_t at = out.find("{path}"); at != std::string::npos; at = out.find("{path}", at + e.denied_at.size()))
    out.replace(at, 6, e.denied_at);
  return out;
}

// Builds an object with the platform facts at the top level and the wording nested under "texts".
// The key names are what the reader of the JSON looks up, so renaming a field of Texts must not
// change them. Only the page's wording goes in: the removal and Trash refusals, the low-space
// notice, the system disk's name and the duplicates and Go module explanations stay out, and a new
// page text needs its own line here.
base::Json page_texts_json(const Texts& t, const std::string& system, const std::string& home) {
  base::Json texts = base::Json::object();
  texts["themeCardText"] = t.theme_card_text;
  texts["fullDiskAccessTitle"] = t.full_disk_access_title;
  // Both wordings are sent, without choosing between them here, so this object need not be rebuilt
  // when the access state changes.
  texts["fullDiskAccessGranted"] = t.full_disk_access_granted;
  texts["fullDiskAccessNotGranted"] = t.full_disk_access_not_granted;
  texts["fullDiskAccessGrantedWord"] = t.full_disk_access_granted_word;
  texts["userFolderLine"] = t.user_folder_line;
  texts["ignoreWriteFailures"] = t.ignore_write_failures;
  texts["snapshotsBadge"] = t.snapshots_badge;
  texts["snapshotsDesc"] = t.snapshots_desc;
  texts["monitorDesc"] = t.monitor_desc;
  texts["monitorNoTrayHint"] = t.monitor_no_tray_hint;
  texts["launchAtLoginDesc"] = t.launch_at_login_desc;
  texts["prescanDesc"] = t.prescan_desc;
  texts["launchAtLoginFailedHint"] = t.launch_at_login_failed_hint;
  texts["monitorIntro"] = t.monitor_intro;
  texts["successFreed"] = t.success_freed;
  texts["successTrashed"] = t.success_trashed;
  texts["volumePickerNote"] = t.volume_picker_note;
  texts["systemDiskMeta"] = t.system_disk_meta;
  texts["tourStorageNote"] = t.tour_storage_note;
  texts["systemCategoryDesc"] = t.system_category_desc;
  texts["startupItemsCategoryDesc"] = t.startup_items_category_desc;
  texts["appleDevicesCategoryDesc"] = t.apple_devices_category_desc;
  texts["runningAppsNote"] = t.running_apps_note;
  base::Json j = base::Json::object();
  j["platform"] = t.platform;
  // The system name and home folder are values found at run time, unlike the fixed wording above,
  // and both go through base::text on their way into the JSON. Keep that for further run-time
  // strings: a Linux path can hold bytes that are not valid UTF-8, which JSON text requires.
  j["system"] = base::text(system);
  j["home"] = base::text(home);
  j["hasFullDiskAccessSetting"] = t.has_full_disk_access_setting;
  j["hasLocalSnapshots"] = t.has_local_snapshots;
  // Moved to avoid copying the whole nested object, so each text has to be added before this line;
  // texts is not to be used after it.
  j["texts"] = std::move(texts);
  return j;
}

}  // namespace platform
