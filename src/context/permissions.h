// The permission table: which shell and plugin operations the page may call.
// The catalogue (one manifest per plugin, an "allow-" and a "deny-"
// permission per command) and the one window grant are built-in constants;
// the table follows from applying the grant to the catalogue, once, when the
// context is created. The gate (gate_call) stands in front of every call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace context {

// A wildcard pattern over a whole text, case-sensitive: "*" any run of
// characters ("/" included), "?" one character, "[set]" one of the set
// ("[!set]" none of it, "a-z" ranges). Parsed once.
struct Pattern {
  struct Token {
    enum Kind { kLiteral, kAny, kStar, kSet } kind = kLiteral;
    char ch = 0;
    bool negate = false;
    std::vector<std::pair<char, char>> ranges;  // for kSet
  };
  std::string text;
  std::vector<Token> tokens;
};
base::Result<Pattern> parse_pattern(const std::string& text);
bool pattern_matches(const Pattern& p, const std::string& text);

struct AccessRule {
  bool local = true;     // false: remote, with remote_pattern
  std::optional<Pattern> remote_pattern;
  std::vector<Pattern> window_patterns;
  std::vector<Pattern> webview_patterns;
  std::optional<uint64_t> scope_ref;
};

// One "url" entry of a scope (an optional application for the opener's
// `with` argument; none here names one).
struct ScopeItem {
  std::string url;
  std::optional<std::string> app;
};

struct ScopeLists {
  std::vector<ScopeItem> allow;
  std::vector<ScopeItem> deny;
};

struct PermissionDef {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::vector<ScopeItem>> scope_allow;
  std::optional<std::vector<ScopeItem>> scope_deny;
};

struct PermissionGroup {
  std::string identifier;
  std::vector<std::string> members;
};

struct PluginPermissions {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionDef> permissions;
  std::map<std::string, PermissionGroup> other_groups;
};

using PermissionCatalogue = std::map<std::string, PluginPermissions>;

struct PermissionTable {
  std::map<std::string, std::vector<AccessRule>> allowed;
  std::map<std::string, std::vector<AccessRule>> denied;
  std::map<uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists> global_scopes;
  bool check_app_commands = false;
};

struct WindowGrant {
  std::string window = "main";
  bool local = true;
  std::vector<std::string> permissions;  // "manifest:identifier"
};

PermissionCatalogue build_catalogue();
WindowGrant main_window_grant();
// Applies the grant to the catalogue. Fails only when a label pattern does
// not parse.
base::Result<PermissionTable> build_table(const PermissionCatalogue& catalogue, const WindowGrant& grant);

// The shell's channel-data fetch command, never looked up.
inline constexpr const char* kChannelFetch = "plugin:__channel__|fetch";

struct Call {
  std::string key;           // "start_scan" or "plugin:opener|open_url"
  std::string window_label;  // "main"
  std::string webview_label;
  bool local = true;         // see is_local_origin
  std::string origin_url;    // the calling page's address, for remote rules
  bool has_invocation_key = true;
};

// Whether a page address counts as local: the embedded page's scheme and
// host ("tolva://localhost"), or the development start address' origin.
bool is_local_origin(const std::string& page_url);

// The rules that admit the call (copied out), or nothing.
std::optional<std::vector<AccessRule>> check_access(const PermissionTable& table, const Call& call);

enum class GateDecision {
  kDrop,         // no invocation key: no command runs, no answer
  kRefuse,       // answer `error`
  kPluginCall,   // run the shell or plugin operation
  kAppCommand,   // hand to the command dispatcher
};

struct GateResult {
  GateDecision decision = GateDecision::kDrop;
  std::string error;  // for kRefuse
};

GateResult gate_call(const PermissionTable& table, const Call& call);

std::string not_allowed_text(const std::string& key);  // "Command {key} not allowed by ACL"
std::string not_found_text(const std::string& key);    // "Command {key} not found"

// The URL opener's scope check: fails with "Not allowed to open url {url}"
// (+ " with {app}" when one was named).
base::Status url_scope_admits(const PermissionTable& table, const std::string& url,
                              const std::optional<std::string>& with);

}  // namespace context
