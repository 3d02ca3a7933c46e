// Calls from the page, as the desktop shell receives them over its bridge:
// the permission gate first, then either the command dispatcher or one of
// the shell's own operations (application version, launch at login, the
// URL opener, event listen / unlisten). GUI-free: the shell hands each
// message in and sends the answer back; tests drive it directly.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "app/app.h"
#include "app/commands.h"
#include "context/config.h"

namespace page_calls {

// The events the page listens to, by name: handler ids.
struct Listeners {
  std::mutex mu;
  std::map<std::string, std::set<uint64_t>> by_event;
  bool any(const std::string& event);
};

struct Env {
  const context::Context* context = nullptr;
  app::App* app = nullptr;
  Listeners* listeners = nullptr;
  // Opens an admitted address (xdg-open in the shell).
  std::function<base::Status(const std::string& url)> open_url;
};

// Handles one call. Returns false when the call is dropped (no answer will
// ever come); otherwise `reply` is called exactly once, maybe later and
// from another thread (the async commands).
bool handle(const Env& env, const context::Call& call, const base::Json& args, commands::Reply reply);

// A message from the bridge: {"key": ..., "cmd": ..., "args": {...}} as
// text. Fills the call's key and the invocation-key check; false when the
// text is not such a message.
bool parse_message(const std::string& text, const std::string& invocation_key, context::Call& call, base::Json& args);

// The bridge injected at document start into the top frame: defines
// window.__TOLVA_IPC__ (invoke, listen, unlisten, callback) and the event
// delivery function the shell calls, and __TOLVA_IPC__.platform (platform_json).
// `invocation_key` is this launch's key.
std::string bridge_script(const std::string& invocation_key);

// What the page is told of the platform: its name, the system's name and
// version, the home folder and the platform's own texts for the page.
base::Json platform_json();

// The script that delivers one event to the page's handlers (JSON text of
// the payload, passed as text).
std::string event_script(const std::string& event, const std::string& payload_json);

// A fresh random invocation key (128 bits, hex).
std::string new_invocation_key();

}  // namespace page_calls
