// The application context: everything the desktop shell is built from, fixed
// when the program is built. build_context assembles it once per process (on
// a thread of its own, see app/lifecycle.h); nothing in it changes afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "context/assets.h"
#include "context/permissions.h"

namespace context {

inline constexpr const char* kIdentifier = "com.tolva.app";
inline constexpr const char* kProductName = "tolva";
inline constexpr const char* kVersion = "0.9.14";
inline constexpr const char* kMainWindow = "main";

// The maker's web host, the support mail address and the web-font origins
// are build settings (TOLVA_WEB_HOST, TOLVA_SUPPORT_EMAIL,
// TOLVA_FONT_CSS_ORIGIN, TOLVA_FONT_FILES_ORIGIN); the defaults are reserved
// example names so no third party is ever contacted. The page is built with
// the same web host and support address (see CMakeLists.txt).
const char* web_host_origin();     // "https://tolva.example"
const char* support_email();       // "support@tolva.example"
const char* font_css_origin();     // the font service's stylesheet origin
const char* font_files_origin();   // the origin its font files come from

struct WindowConfig {
  std::string label = kMainWindow;
  bool create = true;
  std::string url = "index.html";
  std::string title = "Tolva";
  double width = 800, height = 600;
  bool center = false;
  bool visible = false;  // shown by the setup hook unless "--hidden"
  bool focus = true, focusable = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool decorations = true, shadow = true;
  bool transparent = false;
  bool always_on_top = false, always_on_bottom = false;
  bool visible_on_all_workspaces = false, content_protected = false;
  bool accept_first_mouse = false;
  bool drag_drop_enabled = true;
  bool incognito = false;  // the default persistent data store: local storage survives restarts
  bool zoom_hotkeys_enabled = false;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
};

struct SecurityConfig {
  std::string csp;                  // see content_security_policy()
  bool csp_modification_allowed = true;
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;  // empty
};

struct BuildConfig {
  std::string dev_url = "http://localhost:5173/";
  std::string frontend_dist = "../dist";
};

struct Config {
  std::string product_name = kProductName;
  std::string version = kVersion;
  std::string identifier = kIdentifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  std::vector<std::string> bundle_icons;
  base::Json plugins = base::Json::object();  // plugin name -> settings
};

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string text() const;
};

struct PackageInfo {
  std::string name = kProductName;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name = "app";
};

struct Context {
  Config config;
  PackageInfo package;
  // 32 x 32 RGBA, rows from the top, every pixel opaque.
  std::vector<uint8_t> default_window_icon;
  PermissionCatalogue catalogue;
  PermissionTable permissions;
  assets::AssetTable assets;
};

// The configured content-security policy (directives in their fixed order).
std::string content_security_policy();

// Parses "MAJOR.MINOR.PATCH" (no pre-release, no build metadata).
base::Result<SemVer> parse_semver(const std::string& text);
// Accepts an absolute "scheme://host[:port]/path" address.
base::Status check_url(const std::string& text);

// Builds the context from constants. Its only failure is a built-in value
// that does not parse ("called `Result::unwrap()` on an `Err` value: ..."); the
// start-up sequence turns that into exit status 101.
base::Result<Context> build_context(assets::AssetTable table);

}  // namespace context
