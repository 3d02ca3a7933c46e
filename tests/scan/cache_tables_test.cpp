#include "scan/cache_tables.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using catalogue::CacheDefinition;
using K = catalogue::CacheScanKind;

const std::string kHome = "/Users/ann";
const std::string kAs = "Library/Application Support/";
const std::string kCa = "Library/Caches/";

struct Row {
  std::string name;
  std::string rel;  // joined onto the home folder
  K kind;
  std::vector<std::string> subpaths = {};
  std::optional<scan::Reclaim> reclaim = {};  // the row's own class, when it has one
  std::vector<std::string> held_out = {};
};

std::vector<std::string> list(std::span<const char* const> l) { return {l.begin(), l.end()}; }

void expect_rows(const std::vector<CacheDefinition>& got, const std::vector<Row>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[i].name, want[i].name) << "row " << i + 1;
    EXPECT_EQ(got[i].path, kHome + "/" + want[i].rel);
    EXPECT_EQ(got[i].mode.kind, want[i].kind);
    EXPECT_EQ(list(got[i].mode.subpaths), want[i].subpaths);
    EXPECT_EQ(got[i].reclaim, want[i].reclaim);
    EXPECT_EQ(list(got[i].mode.held_out), want[i].held_out);
  }
}

const std::vector<std::string> kBrowserParts = {
    "Default/Code Cache", "Default/GPUCache",    "Default/Service Worker/CacheStorage",
    "GrShaderCache",      "ShaderCache",         "component_crx_cache",
    "GPUPersistentCache", "GraphiteDawnCache"};

TEST(CacheTables, IdeRows) {
  std::vector<Row> want;
  for (const char* e : catalogue::EDITORS) want.push_back({e, kAs + e, K::KnownCacheFolders});
  // The IDEs' local history is kept to recover lost work: never a cache.
  want.push_back({"JetBrains IDE Caches", kCa + "JetBrains", K::WholeFolder, {}, {}, {"*/LocalHistory"}});
  want.push_back({"Zed Editor Cache", kCa + "dev.zed.Zed", K::SinglePath});
  want.push_back({"Visual Studio for Mac", kCa + "VisualStudio", K::SinglePath});
  expect_rows(catalogue::ide_cache_definitions(kHome), want);
}

TEST(CacheTables, AiAppAgentLogAndRecordingRows) {
  expect_rows(catalogue::ai_app_cache_definitions(kHome),
              {
                  {"Claude Desktop", kAs + "Claude", K::KnownCacheFolders},
                  {"ChatGPT Helper Cache", kCa + "ChatGPTHelper", K::SinglePath},
                  {"ChatGPT Atlas", kAs + "com.openai.atlas", K::KnownCacheFolders},
                  {"Perplexity Comet", kAs + "Comet", K::KnownCacheFolders},
                  {"DevGPT", kAs + "DevGPT", K::KnownCacheFolders},
                  {"CodeRabbit", kAs + "CodeRabbit", K::KnownCacheFolders},
                  {"Wispr Flow", kAs + "Wispr Flow", K::KnownCacheFolders},
                  {"Kimi Desktop", kAs + "kimi-desktop", K::KnownCacheFolders},
                  {"Warp Terminal", kAs + "dev.warp.Warp-Stable", K::KnownCacheFolders},
                  {"Microsoft Copilot", kAs + "com.microsoft.copilot", K::KnownCacheFolders},
                  {"Warp Terminal Cache", kCa + "dev.warp.Warp-Stable", K::SinglePath},
              });
  expect_rows(catalogue::agent_log_definitions(kHome),
              {
                  {"Claude Code Debug Logs", ".claude/debug", K::WholeFolder},
                  {"Claude Code Telemetry Queue", ".claude/telemetry", K::WholeFolder},
                  {"Codex Cache", ".codex/cache", K::WholeFolder},
              });
  expect_rows(catalogue::agent_recording_definitions(kHome),
              {
                  {"Antigravity Browser Recordings", ".gemini/antigravity/browser_recordings", K::WholeFolder},
                  {"Antigravity Backup Recordings", ".gemini/antigravity-backup/browser_recordings",
                   K::WholeFolder},
              });
}

TEST(CacheTables, CreativeRows) {
  expect_rows(catalogue::creative_cache_definitions(kHome),
              {
                  {"Adobe Media Cache", kAs + "Adobe", K::NamedSubpaths,
                   {"Common/Media Cache", "Common/Media Cache Files", "CameraRaw/Cache"}},
                  {"Adobe Diagnostic Logs", kAs + "Adobe", K::NamedSubpaths, {"Sonar", "LogTransport2CC"}},
                  {"Autodesk CER Cache", kAs + "Autodesk", K::NamedSubpaths, {"CER", "Web Services"}},
                  {"Affinity Designer 2 Cache", kCa + "com.seriflabs.affinitydesigner2", K::SinglePath},
                  {"Affinity Photo 2 Cache", kCa + "com.seriflabs.affinityphoto2", K::SinglePath},
                  {"Affinity Publisher 2 Cache", kCa + "com.seriflabs.affinitypublisher2", K::SinglePath},
                  {"Affinity Designer Cache", kCa + "com.seriflabs.affinitydesigner", K::SinglePath},
                  {"Affinity Photo Cache", kCa + "com.seriflabs.affinityphoto", K::SinglePath},
                  {"Affinity Publisher Cache", kCa + "com.seriflabs.affinitypublisher", K::SinglePath},
              });
}

TEST(CacheTables, AppRowsPairBrowsersDumpsFirst) {
  struct Browser {
    const char *name, *dumps, *folder;
  } browsers[] = {
      {"Google Chrome", "Chrome Recovery Dumps", "Google/Chrome"},
      {"Google Chrome Canary", "Chrome Canary Recovery Dumps", "Google/Chrome Canary"},
      {"Chromium", "Chromium Recovery Dumps", "Chromium"},
      {"Microsoft Edge", "Edge Recovery Dumps", "Microsoft Edge"},
      {"Brave Browser", "Brave Recovery Dumps", "BraveSoftware/Brave-Browser"},
      {"Vivaldi", "Vivaldi Recovery Dumps", "Vivaldi"},
      {"Opera", "Opera Recovery Dumps", "com.operasoftware.Opera"},
      {"Arc Browser", "Arc Recovery Dumps", "Arc/User Data"},
  };
  std::vector<Row> want;
  for (const auto& b : browsers) {
    // What a browser set aside may be the last copy of that data.
    want.push_back({b.dumps, kAs + b.folder, K::LostFolders, {}, scan::Reclaim::Judgment});
    want.push_back({b.name, kAs + b.folder, K::NamedSubpaths, kBrowserParts});
  }
  const std::vector<Row> rest = {
      {"Slack", kAs + "Slack", K::KnownCacheFolders},
      {"Spotify Cache", kCa + "com.spotify.client", K::SinglePath},
      {"Spotify Persistent Cache", kAs + "Spotify", K::NamedSubpaths, {"PersistentCache"}},
      {"Zoom Cache", kCa + "us.zoom.xos", K::SinglePath},
      {"Microsoft Teams", kAs + "Microsoft/Teams", K::KnownCacheFolders},
      {"OneDrive Cache", kAs + "com.microsoft.OneDrive", K::KnownCacheFolders},
      {"Dropbox Cache", kCa + "com.dropbox.DropboxUpdater", K::SinglePath},
      {"Google Updater Cache", kAs + "Google/GoogleUpdater", K::NamedSubpaths, {"crx_cache"}},
      // Attachments edited there, or gone from the server, exist nowhere else.
      {"Mail Downloads", "Library/Containers/com.apple.mail/Data/Library/Mail Downloads", K::WholeFolder, {},
       scan::Reclaim::Judgment},
      {"Mail Downloads (Legacy)", "Library/Mail Downloads", K::WholeFolder, {}, scan::Reclaim::Judgment},
  };
  want.insert(want.end(), rest.begin(), rest.end());
  auto got = catalogue::app_cache_definitions(kHome);
  expect_rows(got, want);
  EXPECT_EQ(got[0].name, "Chrome Recovery Dumps");
  EXPECT_EQ(got[1].name, "Google Chrome");
  EXPECT_EQ(got[15].name, "Arc Browser");
}

TEST(CacheTables, VmImageRows) {
  auto got = catalogue::vm_image_definitions(kHome);
  expect_rows(got,
              {
                  {"Claude Sandbox VM", kAs + "Claude/vm_bundles", K::WholeFolder},
                  {"Docker Desktop Disk Image", "Library/Containers/com.docker.docker/Data/vms", K::SinglePath},
                  {"OrbStack Data", ".orbstack", K::SinglePath},
                  {"UTM Virtual Machines", "Library/Containers/com.utmapp.UTM/Data/Documents", K::WholeFolder},
                  {"Parallels Virtual Machines", "Parallels", K::WholeFolder},
                  {"Colima VMs", ".colima", K::WholeFolder},
                  {"Lima VMs", ".lima", K::WholeFolder},
                  {"Podman Machines", ".local/share/containers/podman/machine", K::WholeFolder},
                  {"Rancher Desktop VM", kAs + "rancher-desktop/lima", K::SinglePath},
                  {"Vagrant Boxes", ".vagrant.d/boxes", K::WholeFolder},
                  {"VirtualBox VMs", "VirtualBox VMs", K::WholeFolder},
                  {"VMware Fusion VMs", "Virtual Machines.localized", K::WholeFolder},
              });
}

TEST(CacheTables, TrailingSlashOnHomeChangesNoPath) {
  using Table = std::vector<CacheDefinition> (*)(const std::string&);
  for (Table t : {catalogue::ide_cache_definitions, catalogue::ai_app_cache_definitions,
                  catalogue::creative_cache_definitions, catalogue::app_cache_definitions,
                  catalogue::vm_image_definitions}) {
    auto plain = t(kHome), slashed = t(kHome + "/");
    ASSERT_EQ(plain.size(), slashed.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i].path, slashed[i].path);
  }
}

}  // namespace
