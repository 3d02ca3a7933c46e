/*
 * Checks how calls from the web page are admitted, from the grant that fills the permission table
 * to the verdict on a single call. The helper table() builds that table once and gate() runs one
 * made-up call against it, so a gate test states just what differs from an ordinary call by the
 * main window. Further tests cover the opener's address scope, which reads the same table, and the
 * wildcard patterns. The last one builds a whole application context and looks at its
 * configuration, icon and permission count.
 */
#include "context/permissions.h"

#include <gtest/gtest.h>

#include "context/config.h"

namespace {

using context::GateDecision;

// The table is a function-local static: it is built on the first call and the same const object
// serves the later ones. Tests can therefore run in whatever order, but none may rely on changing
// it.
const context::PermissionTable& table() {
  static const context::PermissionTable t = *context::build_table(context::build_catalogue(), context::main_window_grant());
  return t;
}

// The defaults describe a call that passes the outer conditions: window "main", a local page and
// the invocation key present. A test overrides one of them to show that this condition alone
// changes the decision. The webview label always equals the window label here, so the two are not
// tested apart.
context::GateResult gate(const std::string& key, const std::string& window = "main", bool local = true,
                         bool has_key = true) {
  context::Call c;
  c.key = key;
  c.window_label = window;
  c.webview_label = window;
  c.local = local;
  // The address has to agree with the local flag, so that a remote call looks remote in both
  // fields.
  c.origin_url = local ? "tolva://localhost/index.html" : "https://elsewhere.example/";
  c.has_invocation_key = has_key;
  return context::gate_call(table(), c);
}

TEST(PermissionTable, FollowsFromTheGrant) {
  const auto& t = table();
  EXPECT_EQ(t.allowed.size(), 118u);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_TRUE(t.command_scopes.empty());
  EXPECT_FALSE(t.check_app_commands);
  std::map<std::string, int> per_plugin;
  for (const auto& [key, rules] : t.allowed) {
    ASSERT_EQ(rules.size(), 1u) << key;
    EXPECT_TRUE(rules[0].local);
    ASSERT_EQ(rules[0].window_patterns.size(), 1u);
    EXPECT_EQ(rules[0].window_patterns[0].text, "main");
    EXPECT_TRUE(rules[0].webview_patterns.empty());
    // Takes the plugin name out of the key. The prefix "plugin:" is 7 characters long; in
    // "plugin:window|title" the bar is at index 13, so 13 - 7 = 6 characters from index 7 give
    // "window".
    per_plugin[key.substr(7, key.find('|') - 7)]++;
  }
  // The counts add up to the 118 allowed commands checked above. Granting or withdrawing a command
  // means changing both this map and that total, and also the total in the ApplicationContext
  // test.
  std::map<std::string, int> want = {{"app", 8},   {"autostart", 3}, {"event", 4},   {"image", 5},   {"menu", 22},
                                     {"notification", 16}, {"opener", 2}, {"path", 8}, {"process", 1},
                                     {"resources", 1}, {"tray", 12},  {"updater", 4},  {"webview", 4}, {"window", 28}};
  // Comparing whole maps also catches a plugin that appears in the table without being listed
  // here.
  EXPECT_EQ(per_plugin, want);
  ASSERT_EQ(t.global_scopes.size(), 1u);
  const auto& opener = t.global_scopes.at("opener");
  ASSERT_EQ(opener.allow.size(), 4u);
  EXPECT_EQ(opener.allow[0].url, "mailto:*");
  EXPECT_EQ(opener.allow[3].url, "https://*");
  EXPECT_TRUE(opener.deny.empty());

  auto cat = context::build_catalogue();
  EXPECT_EQ(cat.size(), 16u);
  // A command contributes two permissions, so half the number of entries is the number of
  // commands. The division drops a remainder, which is why the opener, with its one extra entry,
  // is checked by its raw count of 7 instead.
  auto commands = [&](const char* m) { return cat.at(m).permissions.size() / 2; };
  EXPECT_EQ(commands("core:window"), 78u);
  EXPECT_EQ(commands("core:webview"), 18u);
  EXPECT_EQ(commands("core:app"), 15u);
  EXPECT_EQ(cat.at("opener").permissions.size(), 7u);  // 3 commands x 2 + allow-default-urls
  EXPECT_TRUE(cat.at("log").permissions.count("allow-log"));
  EXPECT_TRUE(cat.at("core").permissions.empty());
}

// The refused cases include operations of plugins that are otherwise granted, such as set_title
// beside title, so a grant has to work per command and not per plugin. "plugin:Window|title" shows
// that keys are case-sensitive, and an unknown plugin gets the same refusal as a known command
// that was not granted.
TEST(PermissionGate, AdmitsAndRefusesShellOperations) {
  struct Case {
    const char* key;
    bool admitted;
  } cases[] = {
      {"plugin:window|title", true},
      {"plugin:window|set_title", false},
      {"plugin:window|close", false},
      {"plugin:process|restart", true},
      {"plugin:process|exit", false},
      {"plugin:log|log", false},
      {"plugin:opener|reveal_item_in_dir", true},
      {"plugin:opener|open_path", false},
      {"plugin:opener|open_url", true},
      {"plugin:Window|title", false},
      {"plugin:app|version", true},
      {"plugin:app|set_dock_visibility", false},
      {"plugin:autostart|is_enabled", true},
      {"plugin:event|listen", true},
      {"plugin:event|unlisten", true},
      {"plugin:nope|nothing", false},
  };
  for (const auto& c : cases) {
    auto r = gate(c.key);
    if (c.admitted) {
      EXPECT_EQ(r.decision, GateDecision::kPluginCall) << c.key;
    } else {
      EXPECT_EQ(r.decision, GateDecision::kRefuse) << c.key;
      // The message repeats the key exactly as it was sent, so callers that compare this text
      // depend on its wording.
      EXPECT_EQ(r.error, std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

// Application commands have no "plugin:" prefix and are not looked up in the table: from a local
// page even an unknown name passes the gate. What counts for them is the origin, not the window.
// Plugin commands need both a local origin and a window named in the grant.
TEST(PermissionGate, AppCommandsPassFromTheAppPageOnly) {
  EXPECT_EQ(gate("get_disk_status").decision, GateDecision::kAppCommand);
  EXPECT_EQ(gate("no_such_command").decision, GateDecision::kAppCommand);  // the dispatcher says not found
  EXPECT_EQ(context::not_found_text("no_such_command"), "Command no_such_command not found");

  auto remote = gate("get_disk_status", "main", false);
  EXPECT_EQ(remote.decision, GateDecision::kRefuse);
  EXPECT_EQ(remote.error, "Command get_disk_status not allowed by ACL");
  EXPECT_EQ(gate("plugin:window|title", "main", false).decision, GateDecision::kRefuse);

  // Another window: no shell operation, app commands still pass.
  EXPECT_EQ(gate("plugin:window|title", "other").decision, GateDecision::kRefuse);
  // The label must match as a whole: "mainx" starts with "main" and is still refused.
  EXPECT_EQ(gate("plugin:app|version", "mainx").decision, GateDecision::kRefuse);
  EXPECT_EQ(gate("start_scan", "other").decision, GateDecision::kAppCommand);

  // The channel fetch is never looked up; a call without the key is dropped.
  EXPECT_EQ(gate(context::kChannelFetch, "other", false).decision, GateDecision::kPluginCall);
  // The key is checked before the permissions: both calls would pass with it, and without it they
  // are dropped instead of refused.
  EXPECT_EQ(gate("plugin:window|title", "main", true, false).decision, GateDecision::kDrop);
  EXPECT_EQ(gate("get_disk_status", "main", true, false).decision, GateDecision::kDrop);
}

TEST(PermissionGate, LocalOrigin) {
  EXPECT_TRUE(context::is_local_origin("tolva://localhost/index.html"));
  EXPECT_TRUE(context::is_local_origin("tolva://localhost"));
  EXPECT_FALSE(context::is_local_origin("tolva://localhost.evil.example/"));
  EXPECT_FALSE(context::is_local_origin("https://localhost/"));
  EXPECT_FALSE(context::is_local_origin("file:///tmp/x.html"));
}

// The mailto case has slashes in its query, so the wildcard in "mailto:*" must run across "/". The
// scheme is compared case-sensitively, hence "HTTPS:" is refused. Naming a program to open the
// address with makes an otherwise admitted address fail, and the error then names that program
// too.
TEST(OpenerScope, AdmitsWebMailAndPhoneAddressesOnly) {
  struct Case {
    const char* url;
    const char* with;
    const char* error;  // nullptr: admitted
  } cases[] = {
      {"https://tolva.example/download", nullptr, nullptr},
      {"http://tolva.example/", nullptr, nullptr},
      {"mailto:help@tolva.example?subject=Hi%20there&body=a/b/c", nullptr, nullptr},
      {"tel:+441234", nullptr, nullptr},
      {"file:///etc/passwd", nullptr, "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", nullptr, "Not allowed to open url javascript:alert(1)"},
      {"HTTPS://tolva.example/", nullptr, "Not allowed to open url HTTPS://tolva.example/"},
      {"https://tolva.example/", "firefox", "Not allowed to open url https://tolva.example/ with firefox"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> with;
    // The optional stays empty for a null pointer, since building a std::string from null is
    // undefined behaviour.
    if (c.with) with = c.with;
    auto s = context::url_scope_admits(table(), c.url, with);
    if (!c.error) {
      EXPECT_TRUE(s.ok()) << c.url << ": " << s.error();
    } else {
      EXPECT_FALSE(s.ok()) << c.url;
      EXPECT_EQ(s.error(), c.error);
    }
  }
}

// A pattern has to cover the whole text. "*" matches zero or more characters, including "/", and
// so accepts empty text; "?" needs exactly one character, so "m?in" fails on "min". "[!m]" accepts
// a character other than m. An unclosed bracket gives no pattern at all instead of being read
// literally.
TEST(WildcardPattern, MatchesWholeTextCaseSensitive) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},     {"main", "Main", false},     {"main", "main2", false},
      {"m*", "m/a/b", true},      {"m?in", "main", true},      {"m?in", "min", false},
      {"[mn]ain", "nain", true},  {"[!m]ain", "main", false},  {"w[0-9]", "w7", true},
      {"*", "", true},            {"a*b*c", "aXbYc", true},    {"a*b*c", "aXbY", false},
  };
  for (const auto& c : cases) {
    auto p = context::parse_pattern(c.pattern);
    ASSERT_TRUE(p) << c.pattern;
    EXPECT_EQ(context::pattern_matches(*p, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
  EXPECT_FALSE(context::parse_pattern("[abc"));
}

// An empty asset table is enough, because the values checked here do not come from the assets.
TEST(ApplicationContext, BuildsFromConstants) {
  auto c = context::build_context(assets::AssetTable{});
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->config.identifier, "com.tolva.app");
  EXPECT_EQ(c->package.version.text(), "0.9.14");
  ASSERT_EQ(c->config.windows.size(), 1u);
  const auto& w = c->config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(c->default_window_icon.size(), 4096u);
  // Looks at the last byte of each group of four: 3, 7, 11 and so on up to 4095.
  for (size_t i = 3; i < 4096; i += 4) ASSERT_EQ(c->default_window_icon[i], 0xff);
  const auto& up = c->config.plugins["updater"];
  EXPECT_EQ(up["endpoints"][0], "https://tolva.example/updater.json");
  EXPECT_EQ(up["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(c->permissions.allowed.size(), 118u);

  // A version needs three numeric parts without leading zeros: "0.9" has too few, "0.09.1" has a
  // padded part and "0.9.x" a letter.
  EXPECT_FALSE(context::parse_semver("0.9"));
  EXPECT_FALSE(context::parse_semver("0.09.1"));
  EXPECT_FALSE(context::parse_semver("0.9.x"));
  EXPECT_TRUE(context::check_url("http://localhost:5173/").ok());
  EXPECT_FALSE(context::check_url("localhost:5173").ok());
  EXPECT_FALSE(context::check_url("http://localhost:99999/").ok());
}

}  // namespace
