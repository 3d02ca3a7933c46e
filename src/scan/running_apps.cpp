/*
 * Tells which of the given cleaning items belong to an app that is running now. A fixed table ties
 * item names to bundle identifiers and process names; one lsappinfo listing, parsed into a sorted
 * set of lower-case identifiers, answers for the former, and pgrep is asked about the latter only
 * when no identifier matched. The identifier listing is read once per check, so every item is
 * judged against the same snapshot. A tool that fails or times out counts as finding nothing, so
 * an item missing from the result is not proven idle.
 */
#include "scan/running_apps.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <unordered_set>

#include "base/text.h"
#include "base/tool_runner.h"

namespace running_apps {

// Built on the first call and kept for the life of the program, so pointers to its rows stay
// valid. Item names are compared exactly, letter case included.
const std::vector<AppEntry>& app_entries() {
  // Each row holds item names, bundle identifiers, then process names. Identifiers must be written
  // in lower case, because the running ones are lowered before the comparison. One that ends in a
  // dot stands for every identifier beginning with it.
  static const std::vector<AppEntry> entries = {
      {{"Cursor"}, {"com.todesktop.230313mzl4w4u92"}, {}},
      {{"Code"}, {"com.microsoft.vscode"}, {}},
      {{"Code - Insiders"}, {"com.microsoft.vscodeinsiders"}, {}},
      {{"VSCodium"}, {"com.visualstudio.code.oss"}, {}},
      {{"Windsurf"}, {"com.exafunction.windsurf"}, {}},
      {{"Antigravity", "Antigravity IDE", "Antigravity Browser Recordings", "Antigravity Backup Recordings"},
       {"com.google.antigravity"},
       {}},
      {{"Trae", "Trae CN"}, {"com.trae.app", "com.bytedance.trae"}, {}},
      {{"Kiro"}, {"dev.kiro.desktop"}, {}},
      {{"Sublime Text"}, {"com.sublimetext.4", "com.sublimetext.3"}, {}},
      {{"JetBrains IDE Caches"}, {"com.jetbrains."}, {}},
      {{"Zed Editor Cache"}, {"dev.zed.zed"}, {}},
      {{"Visual Studio for Mac"}, {"com.microsoft.visual-studio"}, {}},
      {{"Claude Desktop"}, {"com.anthropic.claudefordesktop"}, {}},
      {{"ChatGPT Helper Cache", "ChatGPT Atlas", "ChatGPT Desktop"}, {"com.openai.chat", "com.openai.atlas"}, {}},
      {{"Perplexity Comet"}, {"ai.perplexity.comet"}, {}},
      {{"Wispr Flow"}, {"com.wisprai.flow"}, {}},
      {{"Warp Terminal", "Warp Terminal Cache"}, {"dev.warp.warp-stable"}, {}},
      {{"Microsoft Copilot"}, {"com.microsoft.copilot"}, {}},
      {{"Ollama App Cache", "Ollama Models"}, {}, {"ollama"}},
      {{"Claude Code Debug Logs", "Claude Code Telemetry Queue"}, {}, {"claude"}},
      {{"Codex Cache"}, {}, {"codex"}},
      {{"LM Studio"}, {"ai.elementlabs.lmstudio"}, {}},
      {{"Adobe Media Cache", "Adobe Diagnostic Logs", "Adobe Camera Raw Cache"}, {"com.adobe."}, {}},
      {{"Autodesk CER Cache"}, {"com.autodesk."}, {}},
      {{"Affinity Designer 2 Cache"}, {"com.seriflabs.affinitydesigner2"}, {}},
      {{"Affinity Photo 2 Cache"}, {"com.seriflabs.affinityphoto2"}, {}},
      {{"Affinity Publisher 2 Cache"}, {"com.seriflabs.affinitypublisher2"}, {}},
      {{"Affinity Designer Cache"}, {"com.seriflabs.affinitydesigner"}, {}},
      {{"Affinity Photo Cache"}, {"com.seriflabs.affinityphoto"}, {}},
      {{"Affinity Publisher Cache"}, {"com.seriflabs.affinitypublisher"}, {}},
      {{"Google Chrome", "Google Chrome Canary"}, {"com.google.chrome", "com.google.chrome.canary"}, {}},
      {{"Chromium"}, {"org.chromium.chromium"}, {}},
      {{"Microsoft Edge"}, {"com.microsoft.edgemac"}, {}},
      {{"Brave Browser"}, {"com.brave.browser"}, {}},
      {{"Vivaldi"}, {"com.vivaldi.vivaldi"}, {}},
      {{"Opera"}, {"com.operasoftware.opera"}, {}},
      {{"Arc Browser"}, {"company.thebrowser.browser"}, {}},
      {{"Slack"}, {"com.tinyspeck.slackmacgap"}, {}},
      {{"Discord"}, {"com.hnc.discord"}, {}},
      {{"Microsoft Teams"}, {"com.microsoft.teams2", "com.microsoft.teams"}, {}},
      {{"Spotify Cache", "Spotify Persistent Cache", "Spotify Storage"}, {"com.spotify.client"}, {}},
      {{"Zoom Cache", "Zoom"}, {"us.zoom.xos"}, {}},
      {{"OneDrive Cache", "OneDrive Logs"}, {"com.microsoft.onedrive"}, {}},
      {{"Dropbox Cache"}, {"com.getdropbox.dropbox"}, {}},
      {{"VirtualBox VMs"}, {"org.virtualbox.app.virtualbox", "org.virtualbox.app.virtualboxvm"}, {}},
      {{"VMware Fusion VMs"}, {"com.vmware.fusion"}, {}},
      {{"Draw Things Models"}, {"com.liuliu.draw-things"}, {}},
      {{"Jan Models"}, {"jan.ai.app"}, {}},
      {{"Rancher Desktop VM"}, {"io.rancherdesktop.app"}, {}},
      {{"Mail Downloads", "Mail Downloads (Legacy)"}, {"com.apple.mail"}, {}},
  };
  return entries;
}

namespace {

// Unicode lower case of valid UTF-8 text, code point by code point.
std::string unicode_lower(std::string_view s) {
  // A locale of its own keeps the result independent of the process locale; under the plain C
  // locale, letters beyond ASCII would stay as they are. If it cannot be created, they are left
  // unchanged.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len;
    // The lead byte alone gives the length, and whatever fits no shorter form is taken as four
    // bytes, so the input must have been validated before.
    if (c < 0x80) cp = c, len = 1;
    else if ((c >> 5) == 6) cp = c & 0x1F, len = 2;
    else if ((c >> 4) == 14) cp = c & 0x0F, len = 3;
    else cp = c & 0x07, len = 4;
    // Each following byte adds six bits: C3 89 gives 3, then 3 * 64 + 9 = C9, whose lower case E9
    // is written back as C3 A9.
    for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    // ASCII is finished here and must skip the rest, which would append a continuation byte.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
      continue;
    }
    if (utf8) cp = static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

// With "com.jetbrains." a running "com.jetbrains.goland" matches; without the final dot only
// equality counts, so "com.microsoft.teams" does not match "com.microsoft.teams2".
bool matches(const std::string& id, const std::set<std::string>& running) {
  if (base::ends_with(id, ".")) {
    // Sorted: the first identifier not below the prefix is the one to test.
    auto it = running.lower_bound(id);
    return it != running.end() && base::starts_with(*it, id);
  }
  return running.count(id) > 0;
}

// Whether a process of that name runs; `answers` turns false once pgrep
// did not finish, and it is not asked again (the caller waits on the shell's
// main thread).
bool process_running(const std::string& name, bool& answers) {
  if (!answers) return false;
  base::ToolOptions opts;
  // Only how the run ended is used, not the process numbers pgrep prints.
  opts.capture = false;
  opts.timeout = std::chrono::seconds(5);
  base::ToolRun run = base::run_tool("pgrep", {"-x", name}, opts);
  // A pgrep that never started leaves the flag as it was, so the next name tries again.
  if (run.started && !run.completed()) answers = false;
  return run.success();
}

}  // namespace

std::set<std::string> parse_bundle_ids(std::string_view output) {
  std::set<std::string> ids;
  // One invalid byte discards the whole listing, since the lowering decodes without checking.
  if (!base::is_valid_utf8(output)) return ids;
  static const std::string marker = "bundleID=\"";
  for (const auto& line : base::split_lines(output)) {
    size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    // The marker includes the opening quote, so the identifier starts right after it. A line with
    // an unquoted value or no closing quote is skipped, and at most one identifier is taken per
    // line.
    size_t start = at + marker.size();
    size_t end = line.find('"', start);
    if (end == std::string::npos) continue;
    std::string id = unicode_lower(std::string_view(line).substr(start, end - start));
    if (!id.empty()) ids.insert(std::move(id));
  }
  return ids;
}

std::set<std::string> running_bundle_ids() {
  base::ToolOptions opts;
  opts.timeout = std::chrono::seconds(10);
  base::ToolRun run = base::run_tool("lsappinfo", {"list"}, opts);
  // Partial output of an unfinished run is not parsed; the caller gets the same empty set as when
  // no identifier was listed.
  if (!run.completed()) return {};
  return parse_bundle_ids(run.out);
}

// Returns the running items in the order given, each once.
std::vector<std::string> check_running_apps(const std::vector<std::string>& names) {
  // Lives for one call: a pgrep that hung is tried afresh at the next check.
  bool pgrep_answers = true;
  const std::set<std::string> running = running_bundle_ids();
  std::vector<std::string> result;
  std::unordered_set<std::string> handled;
  for (const auto& name : names) {
    if (!handled.insert(name).second) continue;
    const AppEntry* row = nullptr;
    for (const auto& e : app_entries()) {
      for (const char* item : e.item_names)
        if (name == item) row = &e;
      if (row) break;
    }
    // An item the table does not know is left out of the result, without any process being asked
    // about.
    if (!row) continue;
    bool is_running = false;
    for (const char* id : row->bundle_ids)
      if (matches(id, running)) {
        is_running = true;
        break;
      }
    // A row without bundle identifiers, such as "Codex Cache", comes straight here; a row without
    // process names starts no pgrep.
    if (!is_running)
      for (const char* proc : row->process_names)
        if (process_running(proc, pgrep_answers)) {
          is_running = true;
          break;
        }
    if (is_running) result.push_back(name);
  }
  return result;
}

}  // namespace running_apps
