#include "context/permissions.h"

#include "base/text.h"

namespace context {

namespace {

// One manifest: its commands (space-separated) and the commands of its
// default group (nullptr: all of them).
struct ManifestSpec {
  const char* name;
  const char* commands;
  const char* defaults;
};

const ManifestSpec kManifests[] = {
    {"autostart", "disable enable is_enabled", nullptr},
    {"core:app",
     "app_hide app_show bundle_type default_window_icon fetch_data_store_identifiers identifier name "
     "register_listener remove_data_store remove_listener set_app_theme set_dock_visibility "
     "shell_version supports_multiple_windows version",
     "bundle_type identifier name register_listener remove_listener shell_version "
     "supports_multiple_windows version"},
    {"core:event", "emit emit_to listen unlisten", nullptr},
    {"core:image", "from_bytes from_path new rgba size", nullptr},
    {"core:menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
     nullptr},
    {"core:path", "basename dirname extname is_absolute join normalize resolve resolve_directory", nullptr},
    {"core:resources", "close", nullptr},
    {"core:tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
     "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
     nullptr},
    {"core:webview",
     "clear_all_browsing_data create_webview create_webview_window get_all_webviews "
     "internal_toggle_devtools print reparent set_webview_auto_resize set_webview_background_color "
     "set_webview_focus set_webview_position set_webview_size set_webview_zoom webview_close "
     "webview_hide webview_position webview_show webview_size",
     "get_all_webviews internal_toggle_devtools webview_position webview_size"},
    {"core:window",
     "activity_name available_monitors center close create current_monitor cursor_position destroy "
     "get_all_windows hide inner_position inner_size internal_toggle_maximize is_always_on_top "
     "is_closable is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
     "is_minimizable is_minimized is_resizable is_visible maximize minimize monitor_from_point "
     "outer_position outer_size primary_monitor request_user_attention scale_factor scene_identifier "
     "set_always_on_bottom set_always_on_top set_background_color set_badge_count set_badge_label "
     "set_closable set_content_protected set_cursor_grab set_cursor_icon set_cursor_position "
     "set_cursor_visible set_decorations set_effects set_enabled set_focus set_focusable "
     "set_fullscreen set_icon set_ignore_cursor_events set_max_size set_maximizable set_min_size "
     "set_minimizable set_overlay_icon set_position set_progress_bar set_resizable set_shadow "
     "set_simple_fullscreen set_size set_size_constraints set_skip_taskbar set_theme set_title "
     "set_title_bar_style set_visible_on_all_workspaces show start_dragging start_resize_dragging "
     "theme title toggle_maximize unmaximize unminimize",
     "activity_name available_monitors current_monitor cursor_position get_all_windows inner_position "
     "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled "
     "is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable "
     "is_visible monitor_from_point outer_position outer_size primary_monitor scale_factor "
     "scene_identifier theme title"},
    {"log", "log", nullptr},
    {"notification",
     "batch cancel check_permissions create_channel delete_channel get_active get_pending "
     "is_permission_granted list_channels notify permission_state register_action_types "
     "register_listener remove_active request_permission show",
     nullptr},
    {"opener", "open_path open_url reveal_item_in_dir", "open_url reveal_item_in_dir"},
    {"process", "exit restart", nullptr},
    {"updater", "check download download_and_install install", nullptr},
};

std::vector<std::string> words(const char* s) {
  std::vector<std::string> out;
  if (!s) return out;
  for (auto& w : base::split(s, " "))
    if (!w.empty()) out.push_back(w);
  return out;
}

std::string hyphenated(std::string s) {
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

std::vector<ScopeItem> default_urls() {
  return {{"mailto:*", std::nullopt}, {"tel:*", std::nullopt}, {"http://*", std::nullopt}, {"https://*", std::nullopt}};
}

// "core:app:default" -> ("core:app", "default").
std::pair<std::string, std::string> split_ref(const std::string& ref) {
  auto at = ref.rfind(':');
  if (at == std::string::npos) return {ref, ""};
  return {ref.substr(0, at), ref.substr(at + 1)};
}

std::string plugin_of(const std::string& manifest) {
  return base::starts_with(manifest, "core:") ? manifest.substr(5) : manifest;
}

void expand(const PermissionCatalogue& cat, const std::string& manifest, const std::string& id,
            std::vector<std::pair<std::string, const PermissionDef*>>& out, int depth) {
  if (depth > 16) return;
  auto m = cat.find(manifest);
  if (m == cat.end()) return;
  const PluginPermissions& pp = m->second;
  const PermissionGroup* group = nullptr;
  if (pp.default_group && pp.default_group->identifier == id) group = &*pp.default_group;
  if (auto g = pp.other_groups.find(id); g != pp.other_groups.end()) group = &g->second;
  if (group) {
    for (const auto& member : group->members) {
      if (member.find(':') != std::string::npos) {
        auto [mm, mid] = split_ref(member);
        expand(cat, mm, mid, out, depth + 1);
      } else {
        expand(cat, manifest, member, out, depth + 1);
      }
    }
    return;
  }
  if (auto p = pp.permissions.find(id); p != pp.permissions.end()) out.push_back({manifest, &p->second});
}

bool match_from(const std::vector<Pattern::Token>& t, size_t ti, const std::string& s, size_t si) {
  while (ti < t.size()) {
    const auto& tok = t[ti];
    if (tok.kind == Pattern::Token::kStar) {
      for (size_t k = si; k <= s.size(); ++k)
        if (match_from(t, ti + 1, s, k)) return true;
      return false;
    }
    if (si >= s.size()) return false;
    char c = s[si];
    switch (tok.kind) {
      case Pattern::Token::kLiteral:
        if (c != tok.ch) return false;
        break;
      case Pattern::Token::kAny:
        break;
      case Pattern::Token::kSet: {
        bool in = false;
        for (auto [lo, hi] : tok.ranges)
          if (c >= lo && c <= hi) in = true;
        if (in == tok.negate) return false;
        break;
      }
      default:
        break;
    }
    ++ti;
    ++si;
  }
  return si == s.size();
}

bool rule_matches(const AccessRule& r, const Call& call) {
  if (r.local != call.local) return false;
  if (!r.local && (!r.remote_pattern || !pattern_matches(*r.remote_pattern, call.origin_url))) return false;
  for (const auto& p : r.webview_patterns)
    if (pattern_matches(p, call.webview_label)) return true;
  for (const auto& p : r.window_patterns)
    if (pattern_matches(p, call.window_label)) return true;
  return false;
}

bool scope_item_matches(const ScopeItem& item, const std::string& url, const std::optional<std::string>& with) {
  auto pat = parse_pattern(item.url);
  if (!pat || !pattern_matches(*pat, url)) return false;
  if (!item.app) return !with.has_value();
  return with && *with == *item.app;
}

}  // namespace

base::Result<Pattern> parse_pattern(const std::string& text) {
  Pattern p;
  p.text = text;
  for (size_t i = 0; i < text.size(); ++i) {
    Pattern::Token t;
    char c = text[i];
    if (c == '*') {
      t.kind = Pattern::Token::kStar;
      while (i + 1 < text.size() && text[i + 1] == '*') ++i;
    } else if (c == '?') {
      t.kind = Pattern::Token::kAny;
    } else if (c == '[') {
      t.kind = Pattern::Token::kSet;
      size_t j = i + 1;
      if (j < text.size() && text[j] == '!') {
        t.negate = true;
        ++j;
      }
      bool first = true;
      while (j < text.size() && (text[j] != ']' || first)) {
        char lo = text[j], hi = lo;
        if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
          hi = text[j + 2];
          j += 2;
        }
        if (hi < lo) return base::err("invalid range pattern in `" + text + "`");
        t.ranges.push_back({lo, hi});
        ++j;
        first = false;
      }
      if (j >= text.size()) return base::err("unclosed character set in pattern `" + text + "`");
      i = j;
    } else {
      t.ch = c;
    }
    p.tokens.push_back(std::move(t));
  }
  return p;
}

bool pattern_matches(const Pattern& p, const std::string& text) { return match_from(p.tokens, 0, text, 0); }

PermissionCatalogue build_catalogue() {
  PermissionCatalogue cat;
  PluginPermissions core;
  core.default_group = PermissionGroup{
      "default",
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
       "core:tray:default"}};
  cat["core"] = std::move(core);
  for (const auto& m : kManifests) {
    PluginPermissions pp;
    auto cmds = words(m.commands);
    for (const auto& c : cmds) {
      std::string h = hyphenated(c);
      pp.permissions["allow-" + h] = PermissionDef{"allow-" + h, {c}, {}, std::nullopt, std::nullopt};
      pp.permissions["deny-" + h] = PermissionDef{"deny-" + h, {}, {c}, std::nullopt, std::nullopt};
    }
    PermissionGroup def{"default", {}};
    for (const auto& c : m.defaults ? words(m.defaults) : cmds) def.members.push_back("allow-" + hyphenated(c));
    if (std::string(m.name) == "opener") {
      pp.permissions["allow-default-urls"] = PermissionDef{"allow-default-urls", {}, {}, default_urls(), std::nullopt};
      def.members.push_back("allow-default-urls");
    }
    if (std::string(m.name) == "process") def.members = {"allow-exit", "allow-restart"};
    pp.default_group = std::move(def);
    cat[m.name] = std::move(pp);
  }
  return cat;
}

WindowGrant main_window_grant() {
  return WindowGrant{"main", true,
                     {"core:default", "autostart:default", "notification:default", "opener:default",
                      "process:allow-restart", "updater:default"}};
}

base::Result<PermissionTable> build_table(const PermissionCatalogue& catalogue, const WindowGrant& grant) {
  PermissionTable table;
  std::vector<std::pair<std::string, const PermissionDef*>> reached;
  for (const auto& ref : grant.permissions) {
    auto [manifest, id] = split_ref(ref);
    expand(catalogue, manifest, id, reached, 0);
  }
  for (const auto& [manifest, def] : reached) {
    std::string plugin = plugin_of(manifest);
    auto make_rule = [&]() -> base::Result<AccessRule> {
      auto pat = parse_pattern(grant.window);
      if (!pat) return base::err(pat.error());
      AccessRule r;
      r.local = grant.local;
      r.window_patterns.push_back(std::move(pat).value());
      return r;
    };
    for (const auto& c : def->allow_commands) {
      auto r = make_rule();
      if (!r) return base::err(r.error());
      table.allowed["plugin:" + plugin + "|" + c].push_back(std::move(r).value());
    }
    for (const auto& c : def->deny_commands) {
      auto r = make_rule();
      if (!r) return base::err(r.error());
      table.denied["plugin:" + plugin + "|" + c].push_back(std::move(r).value());
    }
    if (def->allow_commands.empty() && def->deny_commands.empty() && (def->scope_allow || def->scope_deny)) {
      ScopeLists& s = table.global_scopes[plugin];
      if (def->scope_allow) s.allow.insert(s.allow.end(), def->scope_allow->begin(), def->scope_allow->end());
      if (def->scope_deny) s.deny.insert(s.deny.end(), def->scope_deny->begin(), def->scope_deny->end());
    }
  }
  return table;
}

bool is_local_origin(const std::string& page_url) {
  return base::starts_with(page_url, "tolva://localhost/") || page_url == "tolva://localhost";
}

std::optional<std::vector<AccessRule>> check_access(const PermissionTable& table, const Call& call) {
  if (auto d = table.denied.find(call.key); d != table.denied.end())
    for (const auto& r : d->second)
      if (r.local == call.local) return std::nullopt;
  auto a = table.allowed.find(call.key);
  if (a == table.allowed.end()) return std::nullopt;
  std::vector<AccessRule> out;
  for (const auto& r : a->second)
    if (rule_matches(r, call)) out.push_back(r);
  if (out.empty()) return std::nullopt;
  return out;
}

std::string not_allowed_text(const std::string& key) { return "Command " + key + " not allowed by ACL"; }
std::string not_found_text(const std::string& key) { return "Command " + key + " not found"; }

GateResult gate_call(const PermissionTable& table, const Call& call) {
  if (!call.has_invocation_key) return {GateDecision::kDrop, ""};
  if (call.key == kChannelFetch) return {GateDecision::kPluginCall, ""};
  bool plugin = base::starts_with(call.key, "plugin:");
  if (!plugin && call.local && !table.check_app_commands) return {GateDecision::kAppCommand, ""};
  if (!check_access(table, call)) return {GateDecision::kRefuse, not_allowed_text(call.key)};
  return {plugin ? GateDecision::kPluginCall : GateDecision::kAppCommand, ""};
}

base::Status url_scope_admits(const PermissionTable& table, const std::string& url,
                              const std::optional<std::string>& with) {
  std::string refusal = "Not allowed to open url " + url;
  if (with) refusal += " with " + *with;
  auto it = table.global_scopes.find("opener");
  if (it == table.global_scopes.end()) return base::err(refusal);
  for (const auto& d : it->second.deny)
    if (scope_item_matches(d, url, with)) return base::err(refusal);
  for (const auto& a : it->second.allow)
    if (scope_item_matches(a, url, with)) return base::Status::success();
  return base::err(refusal);
}

}  // namespace context
