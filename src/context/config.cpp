#include "context/config.h"

#include <cctype>

#include "base/text.h"

#ifndef TOLVA_WEB_HOST
#define TOLVA_WEB_HOST "https://tolva.example"
#endif
#ifndef TOLVA_SUPPORT_EMAIL
#define TOLVA_SUPPORT_EMAIL "support@tolva.example"
#endif
#ifndef TOLVA_FONT_CSS_ORIGIN
#define TOLVA_FONT_CSS_ORIGIN "https://fonts.tolva.example"
#endif
#ifndef TOLVA_FONT_FILES_ORIGIN
#define TOLVA_FONT_FILES_ORIGIN "https://fontfiles.tolva.example"
#endif

namespace context {

namespace {

// The updater checks downloads against this public key (a minisign key
// file, Base64 of its two lines). A public key is no secret.
constexpr const char* kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEU1NjgzMTNFNkVFMjIzOTAKUldTUUkrSnVQakZvNVRCZjQ1"
    "bVNEcVhKNXhIRnlHQXp6R0hrdGhtdUlWVXpKdWZ1M2FtZjFjZXYK";

std::vector<uint8_t> window_icon() {
  // A plain opaque square in the brand's dark green.
  std::vector<uint8_t> px(32 * 32 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 0x1f;
    px[i + 1] = 0x6f;
    px[i + 2] = 0x5c;
    px[i + 3] = 0xff;
  }
  return px;
}

base::Result<uint64_t> parse_number(const std::string& s) {
  if (s.empty() || s.size() > 19) return base::err("invalid digit");
  if (s.size() > 1 && s[0] == '0') return base::err("invalid leading zero");
  uint64_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return base::err("unexpected character '" + std::string(1, c) + "'");
    v = v * 10 + uint64_t(c - '0');
  }
  return v;
}

std::string unwrap_text(const std::string& e) { return "called `Result::unwrap()` on an `Err` value: " + e; }

}  // namespace

const char* web_host_origin() { return TOLVA_WEB_HOST; }
const char* support_email() { return TOLVA_SUPPORT_EMAIL; }
const char* font_css_origin() { return TOLVA_FONT_CSS_ORIGIN; }
const char* font_files_origin() { return TOLVA_FONT_FILES_ORIGIN; }

std::string SemVer::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

base::Result<SemVer> parse_semver(const std::string& text) {
  auto parts = base::split(text, ".");
  if (parts.size() != 3) return base::err("unexpected end of input while parsing version");
  SemVer v;
  uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(parts[i]);
    if (!n) return base::err(n.error() + " while parsing version");
    *fields[i] = *n;
  }
  return v;
}

base::Status check_url(const std::string& text) {
  auto colon = text.find("://");
  if (colon == std::string::npos || colon == 0) return base::err("relative URL without a base");
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return base::err("invalid scheme");
  }
  std::string rest = text.substr(colon + 3);
  std::string host = rest.substr(0, rest.find('/'));
  if (host.empty()) return base::err("empty host");
  auto port_at = host.rfind(':');
  if (port_at != std::string::npos) {
    auto port = parse_number(host.substr(port_at + 1));
    if (!port || *port > 65535) return base::err("invalid port number");
  }
  return base::Status::success();
}

std::string content_security_policy() {
  std::string web = web_host_origin();
  return std::string("default-src 'self'; ") + "script-src 'self'; " +
         "style-src 'self' 'unsafe-inline' " + font_css_origin() + "; " +
         "font-src 'self' data: " + font_files_origin() + "; " +
         "img-src 'self' data: blob: asset: http://asset.localhost; " +
         "connect-src 'self' ipc: http://ipc.localhost " + web +
         " http://localhost:3001 http://localhost:5173 ws://localhost:5173";
}

base::Result<Context> build_context(assets::AssetTable table) {
  Context c;
  c.config.windows.push_back(WindowConfig{});
  c.config.security.csp = content_security_policy();
  if (auto s = check_url(c.config.build.dev_url); !s) return base::err(unwrap_text(s.error()));
  c.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
  base::Json updater = base::Json::object();
  updater["endpoints"] = base::Json::array({std::string(web_host_origin()) + "/updater.json"});
  updater["pubkey"] = kUpdaterPubkey;
  c.config.plugins["updater"] = std::move(updater);
  c.assets = table;

  auto v = parse_semver(kVersion);
  if (!v) return base::err(unwrap_text(v.error()));
  c.package.version = *v;
  c.package.authors = "The Tolva developers";
  c.package.description = "Tolva: reclaim disk space from AI, developer, and system caches";
  c.default_window_icon = window_icon();

  c.catalogue = build_catalogue();
  auto t = build_table(c.catalogue, main_window_grant());
  if (!t) return base::err(unwrap_text(t.error()));
  c.permissions = std::move(t).value();
  return c;
}

}  // namespace context
