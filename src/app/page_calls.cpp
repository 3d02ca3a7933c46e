#include "app/page_calls.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/command_args.h"
#include "platform/platform.h"
#include "platform/threads.h"

namespace page_calls {

namespace {

constexpr int kMaxMessageDepth = 64;

void answer(const commands::Reply& reply, const base::Json& v) { reply(true, base::dump_json(v)); }

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

base::Result<uint64_t> arg_id(const std::string& cmd, const base::Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key))
    return base::err("invalid args `" + std::string(key) + "` for command `" + cmd + "`: command " + cmd +
                     " missing required key " + key);
  const auto& v = args[key];
  if (!v.is_number_integer() || v.get<int64_t>() < 0) return base::err("invalid args `" + std::string(key) + "` for command `" + cmd +
                                                "`: invalid type: expected an unsigned integer");
  return v.get<uint64_t>();
}

base::Result<std::optional<std::string>> arg_optional_text(const std::string& cmd, const base::Json& args,
                                                           const char* key) {
  if (!args.is_object() || !args.contains(key) || args[key].is_null()) return std::optional<std::string>();
  if (!args[key].is_string())
    return base::err("invalid args `" + std::string(key) + "` for command `" + cmd +
                     "`: invalid type: expected a string");
  return std::optional<std::string>(args[key].get<std::string>());
}

void plugin_call(const Env& env, const std::string& key, const base::Json& args, const commands::Reply& reply) {
  auto& svc = platform::services();
  auto status_reply = [&](const base::Status& s) {
    if (s) answer(reply, nullptr);
    else reply(false, s.error());
  };
  if (key == "plugin:app|version") {
    answer(reply, env.context->package.version.text());
  } else if (key == "plugin:autostart|is_enabled") {
    if (!svc.autostart_is_enabled) return reply(false, "launch at login is not available");
    auto r = svc.autostart_is_enabled();
    if (r) answer(reply, *r);
    else reply(false, r.error());
  } else if (key == "plugin:autostart|enable") {
    if (!svc.autostart_enable) return reply(false, "launch at login is not available");
    status_reply(svc.autostart_enable());
  } else if (key == "plugin:autostart|disable") {
    if (!svc.autostart_disable) return reply(false, "launch at login is not available");
    status_reply(svc.autostart_disable());
  } else if (key == "plugin:opener|open_url") {
    auto url = commands::arg_text("open_url", args, "url");
    if (!url) return reply(false, url.error());
    auto with = arg_optional_text("open_url", args, "with");
    if (!with) return reply(false, with.error());
    if (auto s = context::url_scope_admits(env.context->permissions, *url, *with); !s) return reply(false, s.error());
    if (!env.open_url) return reply(false, "no URL opener");
    // The opener waits for its helper; keep the main thread free meanwhile.
    auto thread = platform::start_thread(
        "open_url",
        [open = env.open_url, u = *url, reply] {
          try {
            auto s = open(u);
            if (s) reply(true, "null");
            else reply(false, s.error());
          } catch (...) {
            reply(false, "the URL opener failed");
          }
        },
        {});
    if (!thread) return reply(false, "the URL opener could not start");  // no thread: nothing was opened
    thread->detach();
  } else if (key == "plugin:event|listen") {
    auto event = commands::arg_text("listen", args, "event");
    if (!event) return reply(false, event.error());
    if (!valid_event_name(*event))
      return reply(false, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    auto id = arg_id("listen", args, "handler");
    if (!id) return reply(false, id.error());
    {
      std::lock_guard<std::mutex> lock(env.listeners->mu);
      env.listeners->by_event[*event].insert(*id);
    }
    answer(reply, *id);
  } else if (key == "plugin:event|unlisten") {
    auto event = commands::arg_text("unlisten", args, "event");
    if (!event) return reply(false, event.error());
    auto id = arg_id("unlisten", args, "eventId");
    if (!id) return reply(false, id.error());
    {
      std::lock_guard<std::mutex> lock(env.listeners->mu);
      auto it = env.listeners->by_event.find(*event);
      if (it != env.listeners->by_event.end()) {
        it->second.erase(*id);
        if (it->second.empty()) env.listeners->by_event.erase(it);
      }
    }
    answer(reply, nullptr);
  } else {
    // Admitted but not offered on Linux (the updater, relaunch, the window
    // and menu queries the page never makes).
    reply(false, context::not_found_text(key));
  }
}

}  // namespace

bool Listeners::any(const std::string& event) {
  std::lock_guard<std::mutex> lock(mu);
  return by_event.count(event) > 0;
}

bool handle(const Env& env, const context::Call& call, const base::Json& args, commands::Reply reply) {
  auto g = context::gate_call(env.context->permissions, call);
  switch (g.decision) {
    case context::GateDecision::kDrop:
      return false;
    case context::GateDecision::kRefuse:
      reply(false, g.error);
      return true;
    case context::GateDecision::kAppCommand:
      if (!commands::dispatch_command(*env.app, call.key, args, reply)) reply(false, context::not_found_text(call.key));
      return true;
    case context::GateDecision::kPluginCall:
      plugin_call(env, call.key, args, reply);
      return true;
  }
  return false;
}

bool parse_message(const std::string& text, const std::string& invocation_key, context::Call& call,
                   base::Json& args) {
  // No command takes arguments nested more than a few levels; a deeper
  // message is refused whole.
  base::Json m = base::parse_json_bounded(text, kMaxMessageDepth);
  if (!m.is_object() || !m.contains("cmd") || !m["cmd"].is_string()) return false;
  call.key = m["cmd"].get<std::string>();
  call.has_invocation_key = m.contains("key") && m["key"].is_string() && !invocation_key.empty() &&
                            m["key"].get<std::string>() == invocation_key;
  args = m.contains("args") ? m["args"] : base::Json::object();
  return true;
}

std::string new_invocation_key() {
  unsigned char b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += size_t(n);
  }
  std::string out;
  char hex[3];
  for (unsigned char c : b) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out;
}

std::string event_script(const std::string& event, const std::string& payload_json) {
  return "window.__TOLVA_IPC__&&window.__TOLVA_IPC__.deliver(" + base::dump_json(base::text(event)) + "," +
         base::dump_json(base::text(payload_json)) + ")";
}

base::Json platform_json() {
  const auto& s = platform::services();
  const char* home = std::getenv("HOME");
  return platform::page_texts_json(s.texts, s.system_name ? s.system_name() : std::string(),
                                   home ? std::string(home) : std::string());
}

std::string bridge_script(const std::string& invocation_key) {
  std::string js = R"JS((() => {
  if (window.top !== window || window.__TOLVA_IPC__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolva;
  if (!handler) return;
  const key = "@KEY@";
  // The platform's name and own texts, fixed for the program's life.
  const platform = Object.freeze(JSON.parse(@PLATFORM@));
  let next = 1;
  const listeners = new Map();
  const callbacks = new Map();
  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify({ key, cmd, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return handler.postMessage(text).then((r) => {
      if (typeof r === "string" && r[0] === "R") return JSON.parse(r.slice(1));
      throw typeof r === "string" ? r.slice(1) : "invalid answer from the application";
    });
  }
  async function listen(event, fn) {
    const id = next++;
    listeners.set(id, { event, fn });
    try {
      await invoke("plugin:event|listen", { event, handler: id });
    } catch (e) {
      listeners.delete(id);
      throw e;
    }
    return id;
  }
  async function unlisten(event, id) {
    listeners.delete(id);
    await invoke("plugin:event|unlisten", { event, eventId: id });
  }
  function callback(fn) {
    const id = next++;
    callbacks.set(id, fn);
    return id;
  }
  function dropCallback(id) {
    callbacks.delete(id);
  }
  function deliver(event, payloadText) {
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch (e) {
      return;
    }
    for (const [id, l] of listeners) {
      if (l.event !== event) continue;
      try {
        l.fn({ event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }
  // Links meant for outside the window (target "_blank", or a click with
  // Ctrl or Shift) open in the desktop's default handler.
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const a = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!a) return;
    if (!(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try {
      url = new URL(a.href, location.href);
    } catch (err) {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch((err) => console.error(err));
  });
  Object.defineProperty(window, "__TOLVA_IPC__", {
    value: Object.freeze({ invoke, listen, unlisten, callback, dropCallback, deliver, platform }),
    writable: false,
    configurable: false,
  });
})();
)JS";
  js.replace(js.find("@KEY@"), 5, invocation_key);
  js.replace(js.find("@PLATFORM@"), 10, base::dump_json(base::text(base::dump_json(platform_json()))));
  return js;
}

}  // namespace page_calls
