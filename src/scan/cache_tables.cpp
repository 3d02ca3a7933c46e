/*
 * Turns a home folder path into lists of rows, each pairing a display name with a folder and a
 * mode that tells the scanner how to measure it. The modes hold spans over the static arrays at
 * the top, so a row can be copied and outlive the call that built it. A row that sets no reclaim
 * class takes the one its table is given in catalogue.cpp. The scan functions there read these
 * tables, and so does user_caches_held_out, so one changed row can affect both.
 */
#include "scan/cache_tables.h"

#include "base/paths.h"
#include "scan/path_rules.h"

namespace catalogue {

namespace {

// Relative to a browser's data folder: the first three entries lie below Default, the other five
// directly in the data folder.
constexpr const char* kBrowserCachePartsList[] = {
    "Default/Code Cache", "Default/GPUCache",    "Default/Service Worker/CacheStorage",
    "GrShaderCache",      "ShaderCache",         "component_crx_cache",
    "GPUPersistentCache", "GraphiteDawnCache",
};
// This list and the next are read against the same Adobe folder by two separate rows. Keep them
// disjoint, so that no subfolder belongs to both rows.
constexpr const char* kAdobeMediaCachesList[] = {"Common/Media Cache", "Common/Media Cache Files", "CameraRaw/Cache"};
constexpr const char* kAdobeDiagnosticLogsList[] = {"Sonar", "LogTransport2CC"};
constexpr const char* kAutodeskCachesList[] = {"CER", "Web Services"};
// Even a single entry needs a static array, because named_subpaths stores a span over it and not a
// copy.
constexpr const char* kSpotifyPartsList[] = {"PersistentCache"};
constexpr const char* kGoogleUpdaterPartsList[] = {"crx_cache"};
// The IDE's local history (its record of edits, kept to recover lost work)
// lies in each IDE's cache folder; it is never offered as a cache.
constexpr const char* kJetBrainsHeldOutList[] = {"*/LocalHistory"};

// Holds plain pointers to string literals, which lets the whole table be constexpr. Both names are
// display names and must stay distinct, since explanations are looked up by name.
struct Browser {
  const char* name;
  const char* dumps_name;
  const char* data_folder;  // under Application Support
};

// Each entry becomes two rows in app_cache_definitions, so these eight browsers give 16 rows.
// Adding a browser here is enough to get both its cache row and its dumps row.
constexpr Browser kBrowsers[] = {
    {"Google Chrome", "Chrome Recovery Dumps", "Google/Chrome"},
    {"Google Chrome Canary", "Chrome Canary Recovery Dumps", "Google/Chrome Canary"},
    {"Chromium", "Chromium Recovery Dumps", "Chromium"},
    {"Microsoft Edge", "Edge Recovery Dumps", "Microsoft Edge"},
    {"Brave Browser", "Brave Recovery Dumps", "BraveSoftware/Brave-Browser"},
    {"Vivaldi", "Vivaldi Recovery Dumps", "Vivaldi"},
    {"Opera", "Opera Recovery Dumps", "com.operasoftware.Opera"},
    {"Arc Browser", "Arc Recovery Dumps", "Arc/User Data"},
};

using M = CacheScanMode;

}  // namespace

// A const object at namespace scope would normally be private to its source file; the extern
// declarations in the included header give these spans external linkage. They view constexpr
// arrays and are set up at compile time, so code running during static initialisation can already
// read them.
const std::span<const char* const> kBrowserCacheParts{kBrowserCachePartsList};
const std::span<const char* const> kAdobeMediaCaches{kAdobeMediaCachesList};
const std::span<const char* const> kAdobeDiagnosticLogs{kAdobeDiagnosticLogsList};
const std::span<const char* const> kAutodeskCaches{kAutodeskCachesList};
const std::span<const char* const> kSpotifyParts{kSpotifyPartsList};
const std::span<const char* const> kGoogleUpdaterParts{kGoogleUpdaterPartsList};

// The eleven EDITORS entries come first and three fixed rows follow, 14 in all. An editor's name
// serves as both label and folder: "Cursor" is looked for in the Cursor folder under Application
// Support.
std::vector<CacheDefinition> ide_cache_definitions(const std::string& home) {
  std::vector<CacheDefinition> rows;
  for (const char* editor : EDITORS) rows.push_back({editor, scan::app_support(home, editor), M::known_cache_folders()});
  // The hold-out pattern is relative to the JetBrains folder, so it covers LocalHistory one level
  // down, as in "IntelliJIdea2024.1/LocalHistory". The row for the whole caches folder reaches the
  // same data from one level higher and has its own patterns, kIdeLocalHistory in catalogue.cpp; a
  // change of layout has to be made in both.
  rows.push_back({"JetBrains IDE Caches", scan::library_caches(home, "JetBrains"),
                  M::whole_folder_holding_out(kJetBrainsHeldOutList)});
  rows.push_back({"Zed Editor Cache", scan::library_caches(home, "dev.zed.Zed"), M::single_path()});
  rows.push_back({"Visual Studio for Mac", scan::library_caches(home, "VisualStudio"), M::single_path()});
  return rows;
}

// The folder decides the mode. Rows under Application Support, where apps also keep settings and
// data, take only children with a known cache-folder name; rows under the caches folder are taken
// as one part. Warp has a row of each kind, with different names to keep them apart.
std::vector<CacheDefinition> ai_app_cache_definitions(const std::string& home) {
  return {
      {"Claude Desktop", scan::app_support(home, "Claude"), M::known_cache_folders()},
      {"ChatGPT Helper Cache", scan::library_caches(home, "ChatGPTHelper"), M::single_path()},
      {"ChatGPT Atlas", scan::app_support(home, "com.openai.atlas"), M::known_cache_folders()},
      {"Perplexity Comet", scan::app_support(home, "Comet"), M::known_cache_folders()},
      {"DevGPT", scan::app_support(home, "DevGPT"), M::known_cache_folders()},
      {"CodeRabbit", scan::app_support(home, "CodeRabbit"), M::known_cache_folders()},
      {"Wispr Flow", scan::app_support(home, "Wispr Flow"), M::known_cache_folders()},
      {"Kimi Desktop", scan::app_support(home, "kimi-desktop"), M::known_cache_folders()},
      {"Warp Terminal", scan::app_support(home, "dev.warp.Warp-Stable"), M::known_cache_folders()},
      {"Microsoft Copilot", scan::app_support(home, "com.microsoft.copilot"), M::known_cache_folders()},
      {"Warp Terminal Cache", scan::library_caches(home, "dev.warp.Warp-Stable"), M::single_path()},
  };
}

// These rows are scanned in the same call as the AI app rows and share their class, so only data
// that can be given up without a decision by the user belongs here.
std::vector<CacheDefinition> agent_log_definitions(const std::string& home) {
  return {
      {"Claude Code Debug Logs", base::join(home, ".claude/debug"), M::whole_folder()},
      {"Claude Code Telemetry Queue", base::join(home, ".claude/telemetry"), M::whole_folder()},
      {"Codex Cache", base::join(home, ".codex/cache"), M::whole_folder()},
  };
}

// A table of its own because the class is given per table: recordings are rated judgment, while
// the agent logs are free.
std::vector<CacheDefinition> agent_recording_definitions(const std::string& home) {
  return {
      {"Antigravity Browser Recordings", base::join(home, ".gemini/antigravity/browser_recordings"),
       M::whole_folder()},
      {"Antigravity Backup Recordings", base::join(home, ".gemini/antigravity-backup/browser_recordings"),
       M::whole_folder()},
  };
}

// The two Adobe rows share a folder and differ only in their subpath lists. The Affinity apps have
// one row per generation, since version 2 uses its own bundle identifiers.
std::vector<CacheDefinition> creative_cache_definitions(const std::string& home) {
  return {
      {"Adobe Media Cache", scan::app_support(home, "Adobe"), M::named_subpaths(kAdobeMediaCaches)},
      {"Adobe Diagnostic Logs", scan::app_support(home, "Adobe"), M::named_subpaths(kAdobeDiagnosticLogs)},
      {"Autodesk CER Cache", scan::app_support(home, "Autodesk"), M::named_subpaths(kAutodeskCaches)},
      {"Affinity Designer 2 Cache", scan::library_caches(home, "com.seriflabs.affinitydesigner2"), M::single_path()},
      {"Affinity Photo 2 Cache", scan::library_caches(home, "com.seriflabs.affinityphoto2"), M::single_path()},
      {"Affinity Publisher 2 Cache", scan::library_caches(home, "com.seriflabs.affinitypublisher2"),
       M::single_path()},
      {"Affinity Designer Cache", scan::library_caches(home, "com.seriflabs.affinitydesigner"), M::single_path()},
      {"Affinity Photo Cache", scan::library_caches(home, "com.seriflabs.affinityphoto"), M::single_path()},
      {"Affinity Publisher Cache", scan::library_caches(home, "com.seriflabs.affinitypublisher"), M::single_path()},
  };
}

std::vector<CacheDefinition> app_cache_definitions(const std::string& home) {
  std::vector<CacheDefinition> rows;
  // Each browser's two rows share its data folder; the dumps row measures
  // only "lost" folders, the cache row only the listed cache parts.
  for (const Browser& b : kBrowsers) {
    const std::string folder = scan::app_support(home, b.data_folder);
    // What a browser set aside while repairing its databases may be the last
    // copy of that data (an extension's vault, say): the user's call.
    rows.push_back({b.dumps_name, folder, M::lost_folders(), scan::Reclaim::Judgment});
    // Sets no class, so it takes the table's, while the dumps row for the same folder carries its
    // own judgment rating.
    rows.push_back({b.name, folder, M::named_subpaths(kBrowserCacheParts)});
  }
  // Ten more rows, which with the 16 browser rows make 26. Only the two Mail rows override the
  // table's class.
  const std::vector<CacheDefinition> rest = {
      {"Slack", scan::app_support(home, "Slack"), M::known_cache_folders()},
      {"Spotify Cache", scan::library_caches(home, "com.spotify.client"), M::single_path()},
      {"Spotify Persistent Cache", scan::app_support(home, "Spotify"), M::named_subpaths(kSpotifyParts)},
      {"Zoom Cache", scan::library_caches(home, "us.zoom.xos"), M::single_path()},
      {"Microsoft Teams", scan::app_support(home, "Microsoft/Teams"), M::known_cache_folders()},
      {"OneDrive Cache", scan::app_support(home, "com.microsoft.OneDrive"), M::known_cache_folders()},
      {"Dropbox Cache", scan::library_caches(home, "com.dropbox.DropboxUpdater"), M::single_path()},
      {"Google Updater Cache", scan::app_support(home, "Google/GoogleUpdater"), M::named_subpaths(kGoogleUpdaterParts)},
      // Attachments the user edited here, or that are gone from the server,
      // exist nowhere else: the user's call.
      {"Mail Downloads", base::join(home, "Library/Containers/com.apple.mail/Data/Library/Mail Downloads"),
       M::whole_folder(), scan::Reclaim::Judgment},
      {"Mail Downloads (Legacy)", base::join(home, "Library/Mail Downloads"), M::whole_folder(),
       scan::Reclaim::Judgment},
  };
  // Appending keeps the browser rows in front.
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// Claude/vm_bundles lies inside the folder the Claude Desktop row reads, but that row takes only
// children with known cache-folder names. A whole_folder row lists its children, so machines
// stored side by side show up as separate parts; a single_path row offers its folder as one part.
std::vector<CacheDefinition> vm_image_definitions(const std::string& home) {
  return {
      {"Claude Sandbox VM", scan::app_support(home, "Claude/vm_bundles"), M::whole_folder()},
      {"Docker Desktop Disk Image", base::join(home, "Library/Containers/com.docker.docker/Data/vms"),
       M::single_path()},
      {"OrbStack Data", base::join(home, ".orbstack"), M::single_path()},
      {"UTM Virtual Machines", base::join(home, "Library/Containers/com.utmapp.UTM/Data/Documents"),
       M::whole_folder()},
      {"Parallels Virtual Machines", base::join(home, "Parallels"), M::whole_folder()},
      {"Colima VMs", base::join(home, ".colima"), M::whole_folder()},
      {"Lima VMs", base::join(home, ".lima"), M::whole_folder()},
      {"Podman Machines", base::join(home, ".local/share/containers/podman/machine"), M::whole_folder()},
      {"Rancher Desktop VM", base::join(home, "Library/Application Support/rancher-desktop/lima"), M::single_path()},
      {"Vagrant Boxes", base::join(home, ".vagrant.d/boxes"), M::whole_folder()},
      {"VirtualBox VMs", base::join(home, "VirtualBox VMs"), M::whole_folder()},
      {"VMware Fusion VMs", base::join(home, "Virtual Machines.localized"), M::whole_folder()},
  };
}

}  // namespace catalogue
