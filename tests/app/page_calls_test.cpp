/*
 * Sends hand-built calls through page_calls::handle and compares the flag and the exact text that
 * come back. Most tests go through a Fixture, which owns the app state and the Env pointing into
 * it; its call() sends one call and blocks until the reply arrives. The test for a dropped call
 * and the one for a failing thread start invoke handle directly, because they inspect its return
 * value or run in a forked child. The last test needs no Fixture: it checks the functions that
 * parse page messages and build scripts.
 */
#include "app/page_calls.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>

#include "platform/headless/headless.h"
#include "support/fixture.h"

namespace {

// Replies may come from another thread, so the list is guarded by the mutex. The callback captures
// a bare this, so the object has to outlive its use.
struct Answers {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<bool, std::string>> got;
  commands::Reply reply() {
    return [this](bool ok, const std::string& text) {
      std::lock_guard<std::mutex> lock(mu);
      got.push_back({ok, text});
      cv.notify_all();
    };
  }
  std::pair<bool, std::string> wait_one() {
    std::unique_lock<std::mutex> lock(mu);
    // The predicate covers a reply that came before the wait began. After five seconds without
    // one, the placeholder text is returned instead of hanging the test.
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return !got.empty(); });
    return got.empty() ? std::pair<bool, std::string>{false, "<no answer>"} : got.back();
  }
};

// Members initialise in declaration order: the headless platform goes in before the context and
// app are built, and env comes last because it takes their addresses. A copied Fixture would have
// an env still pointing into the old one.
struct Fixture {
  std::shared_ptr<platform::headless::Recorder> rec = platform::headless::install();
  context::Context ctx = *context::build_context(assets::AssetTable{});
  app::App app;
  page_calls::Listeners listeners;
  std::vector<std::string> opened;
  page_calls::Env env{&ctx, &app, &listeners, [this](const std::string& u) {
                        opened.push_back(u);
                        return base::Status::success();
                      }};

  std::pair<bool, std::string> call(const std::string& key, const base::Json& args = base::Json::object(),
                                    const std::string& window = "main") {
    context::Call c;
    c.key = key;
    c.window_label = window;
    c.webview_label = window;
    Answers a;
    EXPECT_TRUE(page_calls::handle(env, c, args, a.reply())) << key;
    return a.wait_one();
  }
};

TEST(PageCalls, ShellOperationsThePageUses) {
  Fixture f;
  // Replies are JSON text, so a string result carries its own quotes.
  EXPECT_EQ(f.call("plugin:app|version"), (std::pair<bool, std::string>{true, "\"0.9.14\""}));
  EXPECT_EQ(f.call("plugin:autostart|is_enabled").second, "false");
  EXPECT_TRUE(f.call("plugin:autostart|enable").first);
  EXPECT_EQ(f.call("plugin:autostart|is_enabled").second, "true");
  EXPECT_TRUE(f.call("plugin:autostart|disable").first);
  EXPECT_EQ(f.call("plugin:autostart|is_enabled").second, "false");
}

TEST(PageCalls, GateTextsAndUnknownCommands) {
  Fixture f;
  EXPECT_EQ(f.call("plugin:window|set_title"),
            (std::pair<bool, std::string>{false, "Command plugin:window|set_title not allowed by ACL"}));
  EXPECT_EQ(f.call("no_such_command"), (std::pair<bool, std::string>{false, "Command no_such_command not found"}));
  // Command names are case-sensitive: the lower-case spelling succeeds below.
  EXPECT_EQ(f.call("Cancel_scan"), (std::pair<bool, std::string>{false, "Command Cancel_scan not found"}));
  // Admitted, but not offered on Linux.
  EXPECT_EQ(f.call("plugin:updater|check"), (std::pair<bool, std::string>{false, "Command plugin:updater|check not found"}));
  EXPECT_EQ(f.call("plugin:process|restart").second, "Command plugin:process|restart not found");
  EXPECT_EQ(f.call("cancel_scan"), (std::pair<bool, std::string>{true, "null"}));
  // The same command succeeds from "main", so the refusal depends on the window label.
  EXPECT_EQ(f.call("plugin:app|version", {}, "other").second, "Command plugin:app|version not allowed by ACL");

  // This token begins after the successful cancel above, so its flag would show if the dropped
  // call still took effect.
  auto token = f.app.cancels->begin();
  context::Call dropped;
  dropped.key = "cancel_scan";
  dropped.window_label = "main";
  // A call without the key is dropped: handle returns false, the reply never runs and nothing is
  // cancelled.
  dropped.has_invocation_key = false;
  bool answered = false;
  EXPECT_FALSE(page_calls::handle(f.env, dropped, {}, [&](bool, const std::string&) { answered = true; }));
  EXPECT_FALSE(answered);
  EXPECT_FALSE(token->cancel_requested.load());
}

TEST(PageCalls, OpenerChecksItsScopeBeforeOpening) {
  Fixture f;
  EXPECT_EQ(f.call("plugin:opener|open_url", {{"url", "https://tolva.example/dl"}}).first, true);
  EXPECT_EQ(f.call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}).second,
            "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(f.call("plugin:opener|open_url", {{"url", "https://tolva.example/"}, {"with", "firefox"}}).second,
            "Not allowed to open url https://tolva.example/ with firefox");
  // A null "with" counts as absent, whereas "firefox" above is refused and named in the error.
  EXPECT_TRUE(f.call("plugin:opener|open_url", {{"url", "mailto:a@tolva.example"}, {"with", nullptr}}).first);
  auto bad = f.call("plugin:opener|open_url", {{"url", 5}});
  EXPECT_FALSE(bad.first);
  EXPECT_NE(bad.second.find("`url`"), std::string::npos);
  // Refused and malformed calls must never reach the opener; just the two accepted URLs do, in
  // order.
  EXPECT_EQ(f.opened, (std::vector<std::string>{"https://tolva.example/dl", "mailto:a@tolva.example"}));
}

TEST(PageCalls, OpenerWithoutAThreadAnswersTheCall) {
  // The opener waits on its own thread; when none can start, the call gets
  // an error instead of an exception thrown through the shell's main loop.
  Fixture f;
  // The changed user and process limit stay in the child, so later tests are unaffected.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit none{0, 0};
    // The group changes first, since a process that has given up root can no longer switch it.
    // Root must go because it is exempt from the process limit. Exit code 3 means this setup
    // failed.
    if (setgid(65534) != 0 || setuid(65534) != 0 || setrlimit(RLIMIT_NPROC, &none) != 0) _exit(3);
    context::Call c;
    c.key = "plugin:opener|open_url";
    c.window_label = c.webview_label = "main";
    // Starts as a success with no text, so only a real error reply can satisfy the exit check.
    std::pair<bool, std::string> got{true, ""};
    bool answered = false;
    try {
      page_calls::handle(f.env, c, {{"url", "https://tolva.example/"}}, [&](bool ok, const std::string& t) {
        got = {ok, t};
        answered = true;
      });
    } catch (...) {
      _exit(2);  // thrown out of the call
    }
    // _exit keeps the child from returning into the test runner it inherited.
    _exit(answered && !got.first && !got.second.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: an exception left the call; 1: no error answer";
}

TEST(PageCalls, ListenAndUnlisten) {
  Fixture f;
  // The reply echoes the handler number, which unlisten later takes as eventId.
  EXPECT_EQ(f.call("plugin:event|listen", {{"event", "scan-status"}, {"handler", 3}}).second, "3");
  EXPECT_TRUE(f.listeners.any("scan-status"));
  EXPECT_FALSE(f.listeners.any("scan-progress"));
  EXPECT_FALSE(f.call("plugin:event|listen", {{"event", "bad name!"}, {"handler", 4}}).first);
  EXPECT_FALSE(f.call("plugin:event|listen", {{"event", "x"}, {"handler", "4"}}).first);
  EXPECT_TRUE(f.call("plugin:event|unlisten", {{"event", "scan-status"}, {"eventId", 3}}).first);
  EXPECT_FALSE(f.listeners.any("scan-status"));
}

TEST(PageCalls, MessagesCarryTheInvocationKey) {
  context::Call c;
  base::Json args;
  ASSERT_TRUE(page_calls::parse_message(R"({"key":"k1","cmd":"get_disk_status","args":{"a":1}})", "k1", c, args));
  EXPECT_EQ(c.key, "get_disk_status");
  EXPECT_TRUE(c.has_invocation_key);
  EXPECT_EQ(args["a"], 1);
  // A wrong or missing key still parses; only has_invocation_key turns false, and handle acts on
  // that.
  ASSERT_TRUE(page_calls::parse_message(R"({"key":"k2","cmd":"x"})", "k1", c, args));
  EXPECT_FALSE(c.has_invocation_key);
  ASSERT_TRUE(page_calls::parse_message(R"({"cmd":"x"})", "k1", c, args));
  EXPECT_FALSE(c.has_invocation_key);
  EXPECT_FALSE(page_calls::parse_message("not json", "k1", c, args));
  EXPECT_FALSE(page_calls::parse_message(R"({"cmd":1})", "k1", c, args));

  // Arguments nested past any command's need are refused whole: copying
  // or writing such a value recurses once per level and ends the process.
  std::string deep = R"({"key":"k1","cmd":"start_scan","args":)";
  deep += std::string(200'000, '[') + std::string(200'000, ']') + "}";
  EXPECT_FALSE(page_calls::parse_message(deep, "k1", c, args));
  // Twenty arrays inside an object pass, while 200,000 levels are refused; the exact limit between
  // them is not pinned here.
  std::string nested = R"({"key":"k1","cmd":"x","args":{"a":)" + std::string(20, '[') + std::string(20, ']') + "}}";
  EXPECT_TRUE(page_calls::parse_message(nested, "k1", c, args));

  auto k = page_calls::new_invocation_key();
  EXPECT_EQ(k.size(), 32u);
  EXPECT_NE(k, page_calls::new_invocation_key());
  EXPECT_NE(page_calls::bridge_script(k).find(k), std::string::npos);
  // The page learns the platform and its texts from the bridge, as JSON text
  // in a script string: the home folder's bytes cannot end the string.
  {
    support::ScopedEnv home("HOME", "/home/a\"b</script>");
    base::Json p = page_calls::platform_json();
    EXPECT_EQ(p["platform"], "linux");
    EXPECT_EQ(p["home"], "/home/a\"b</script>");
    EXPECT_EQ(p["texts"]["monitorDesc"], platform::linux_texts().monitor_desc);
    std::string script = page_calls::bridge_script(k);
    // Dumped twice: first to JSON text, then to a quoted script string. A quote in the home path
    // becomes \" and then \\\".
    EXPECT_NE(script.find("JSON.parse(" + base::dump_json(base::text(base::dump_json(p))) + ")"), std::string::npos);
  }
  // The payload is already JSON text, so it is escaped once more as a string argument. The &&
  // guard makes the script do nothing where the bridge object is absent.
  EXPECT_EQ(page_calls::event_script("a", "\"x\\\"</script>\""),
            R"(window.__TOLVA_IPC__&&window.__TOLVA_IPC__.deliver("a","\"x\\\"</script>\""))");
}

}  // namespace
