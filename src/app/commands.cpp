#include "app/commands.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/command_args.h"
#include "app/disk_status.h"
#include "app/explorer.h"
#include "app/monitor.h"
#include "app/volumes.h"
#include "app/prescan.h"
#include "app/clean.h"
#include "app/empty_trash.h"
#include "scan/running_apps.h"
#include "app/scan_run.h"
#include "finders/snapshots.h"
#include "platform/platform.h"
#include "platform/threads.h"

namespace commands {

namespace {

std::mutex g_tasks_mu;
std::condition_variable g_tasks_cv;
int g_tasks = 0;

// Each call is answered exactly once, also when a body fails unexpectedly:
// the reply is wrapped so that a failure after it went out stays silent and
// one before it still answers the page.
struct OnceReply {
  std::shared_ptr<std::atomic<bool>> sent = std::make_shared<std::atomic<bool>>(false);
  Reply inner;
  void operator()(bool ok, const std::string& out) const {
    if (!sent->exchange(true)) inner(ok, out);
  }
};

std::string internal_error(const char* what) {
  return std::string("Tolva hit an internal error: ") + (what && *what ? what : "unknown failure");
}

// One thread per async task, never a pool: a scan holds its thread for the
// whole run.
void spawn_task(const std::string& name, const OnceReply& reply, std::function<void()> body) {
  {
    std::lock_guard<std::mutex> lock(g_tasks_mu);
    ++g_tasks;
  }
  auto done = [] {
    std::lock_guard<std::mutex> lock(g_tasks_mu);
    --g_tasks;
    g_tasks_cv.notify_all();
  };
  auto thread = platform::start_thread(
      name,
      [reply, body = std::move(body), done] {
        try {
          body();
        } catch (const std::exception& e) {
          reply(false, internal_error(e.what()));
        } catch (...) {
          reply(false, internal_error(nullptr));
        }
        done();
      },
      {});
  if (!thread) {
    done();  // no thread: the caller's handler answers the page
    throw std::system_error(thread.error().code, std::generic_category());
  }
  thread->detach();
}

// Scans walk one at a time: each holds its listings, its step threads and
// the walks' helpers, so scans side by side would only multiply memory and
// threads for no gain. A request that arrives while one runs waits in line
// holding no thread of its own; the running scan's thread takes the next
// request when it is done, in the order they came, each with its own answer
// and its own cancel token.
struct ScanLine {
  std::mutex mu;
  std::deque<std::pair<OnceReply, std::function<void()>>> waiting;
  bool running = false;  // a thread is taking requests off the line
};

ScanLine g_scans;

void run_scan_line() {
  for (;;) {
    std::pair<OnceReply, std::function<void()>> next;
    {
      std::lock_guard<std::mutex> lock(g_scans.mu);
      if (g_scans.waiting.empty()) {
        g_scans.running = false;
        return;
      }
      next = std::move(g_scans.waiting.front());
      g_scans.waiting.pop_front();
    }
    try {
      next.second();
    } catch (const std::exception& e) {
      next.first(false, internal_error(e.what()));
    } catch (...) {
      next.first(false, internal_error(nullptr));
    }
  }
}

void queue_scan(const OnceReply& reply, std::function<void()> body) {
  {
    std::lock_guard<std::mutex> lock(g_scans.mu);
    g_scans.waiting.emplace_back(reply, std::move(body));
    if (g_scans.running) return;
    g_scans.running = true;
  }
  try {
    spawn_task("start_scan", reply, run_scan_line);
  } catch (...) {
    // No thread: this request, first in line, is answered by the caller's
    // handler; those that joined it meanwhile are answered here.
    std::deque<std::pair<OnceReply, std::function<void()>>> stranded;
    {
      std::lock_guard<std::mutex> lock(g_scans.mu);
      stranded.swap(g_scans.waiting);
      g_scans.running = false;
    }
    for (size_t i = 1; i < stranded.size(); ++i) stranded[i].first(false, internal_error("no thread for the scan"));
    throw;
  }
}

void answer(const Reply& reply, const base::Json& value) { reply(true, base::dump_json(value)); }

// null on success, the error text otherwise.
void answer_status(const Reply& reply, const base::Status& st) {
  if (st.ok()) {
    answer(reply, nullptr);
  } else {
    reply(false, st.error());
  }
}

template <class T>
bool reject_if_error(const Reply& reply, const base::Result<T>& r) {
  if (r.ok()) return false;
  reply(false, r.error());
  return true;
}

}  // namespace

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

void wait_for_tasks() {
  std::unique_lock<std::mutex> lock(g_tasks_mu);
  g_tasks_cv.wait(lock, [] { return g_tasks == 0; });
}

namespace {

// One call as a handler sees it.
struct Call {
  app::App& app;
  const std::string& name;
  const base::Json& args;
  const OnceReply& reply;
};

// The handlers, one per command: each decodes its arguments, runs the
// module's function (on a task of its own for the long ones) and answers.
namespace handlers {

void start_scan(const Call& c) {
  auto skip = arg_bool(c.name, c.args, "skipNodeModules");
  if (reject_if_error(c.reply, skip)) return;
  auto snapshots = arg_bool(c.name, c.args, "scanSnapshots");
  if (reject_if_error(c.reply, snapshots)) return;
  auto keep = arg_texts(c.name, c.args, "keepPaths");
  if (reject_if_error(c.reply, keep)) return;
  app::App handle = c.app;
  // The token is taken here, so a cancel asked right after this call
  // reaches the run even while it waits for its turn.
  std::shared_ptr<scan::ScanControl> token = c.app.cancels->begin();
  queue_scan(c.reply, [handle, token, skip = *skip, snapshots = *snapshots, keep = *keep, reply = c.reply] {
    // Cancelled before its turn: nothing walked, nothing to announce.
    if (scan::cancelled(*token)) return reply(false, app::kCancelled);
    auto r = app::start_scan(handle, token, skip, snapshots, keep);
    if (reject_if_error(reply, r)) return;
    answer(reply, scan::to_json(*r));
  });
}

void cancel_scan(const Call& c) {
  c.app.cancels->cancel();
  answer(c.reply, nullptr);
}

// A clean, emptying the Trash and deleting snapshots run as tasks of their
// own: the caller's thread is the window's, and it must go on drawing the
// clean's progress (and stay usable while macOS asks for a password).
void clean_files(const Call& c) {
  auto paths = arg_texts(c.name, c.args, "paths");
  if (reject_if_error(c.reply, paths)) return;
  auto trash = arg_optional_texts(c.name, c.args, "trashPaths");
  if (reject_if_error(c.reply, trash)) return;
  auto ignore = arg_bool(c.name, c.args, "ignoreSystemWriteFailures");
  if (reject_if_error(c.reply, ignore)) return;
  auto keep = arg_texts(c.name, c.args, "keepPaths");
  if (reject_if_error(c.reply, keep)) return;
  app::App handle = c.app;
  spawn_task(c.name, c.reply,
             [handle, paths = *paths, trash = *trash, ignore = *ignore, keep = *keep, reply = c.reply] {
               auto r = app::clean_files(handle, paths, trash, ignore, keep);
               if (reject_if_error(reply, r)) return;
               answer(reply, scan::to_json(*r));
             });
}

void empty_trash(const Call& c) {
  // The keep list, when the page sends it: what it holds stays in the Trash.
  auto keep = arg_optional_texts(c.name, c.args, "keepPaths");
  if (reject_if_error(c.reply, keep)) return;
  app::App handle = c.app;
  spawn_task(c.name, c.reply, [handle, keep = keep->value_or(std::vector<std::string>{}), reply = c.reply] {
    auto r = app::empty_trash(handle, keep);
    if (reject_if_error(reply, r)) return;
    answer(reply, *r);
  });
}

void explore_path(const Call& c) {
  app::App handle = c.app;
  std::shared_ptr<scan::ScanControl> token = c.app.cancels->begin();
  spawn_task(c.name, c.reply, [handle, token, name = c.name, args = c.args, reply = c.reply] {
    auto path = arg_text(name, args, "path");
    if (reject_if_error(reply, path)) return;
    auto r = explorer::explore_path(handle, token, *path);
    if (reject_if_error(reply, r)) return;
    answer(reply, explorer::to_json(*r));
  });
}

void explorer_roots(const Call& c) {
  auto r = explorer::explorer_roots();
  if (!reject_if_error(c.reply, r)) answer(c.reply, base::Json(*r));
}

void list_volumes(const Call& c) {
  base::Json out = base::Json::array();
  for (const auto& v : volumes::list_volumes(c.app)) out.push_back(volumes::to_json(v));
  answer(c.reply, out);
}

void set_selected_volumes(const Call& c) {
  auto paths = arg_texts(c.name, c.args, "paths");
  if (reject_if_error(c.reply, paths)) return;
  answer_status(c.reply, volumes::set_selected_volumes(c.app, *paths));
}

void get_disk_status(const Call& c) {
  auto r = disk_status::get_disk_status();
  if (!reject_if_error(c.reply, r)) answer(c.reply, disk_status::to_json(*r));
}

void delete_snapshots(const Call& c) {
  auto ids = arg_texts(c.name, c.args, "ids");
  if (reject_if_error(c.reply, ids)) return;
  spawn_task(c.name, c.reply, [ids = *ids, reply = c.reply] {
    auto result = snapshots::delete_snapshots(ids);
    if (reject_if_error(reply, result)) return;
    answer(reply, scan::to_json(*result));
  });
}

void get_monitor_config(const Call& c) {
  if (!c.app.monitor) {
    c.reply(false, "state not managed for field `state` on command `get_monitor_config`");
    return;
  }
  auto r = monitor::get_monitor_config(*c.app.monitor);
  if (!reject_if_error(c.reply, r)) answer(c.reply, monitor::to_json(*r));
}

void set_monitor_config(const Call& c) {
  auto enabled = arg_bool(c.name, c.args, "enabled");
  if (reject_if_error(c.reply, enabled)) return;
  auto r = monitor::apply_monitor_enabled(c.app, *enabled);
  if (!reject_if_error(c.reply, r)) answer(c.reply, monitor::to_json(*r));
}

void get_prescan_status(const Call& c) {
  if (!c.app.prescan) {
    c.reply(false, "state not managed for field `state` on command `get_prescan_status`");
    return;
  }
  answer(c.reply, prescan::to_json(prescan::get_prescan_status(*c.app.prescan)));
}

void set_prescan_enabled(const Call& c) {
  auto enabled = arg_bool(c.name, c.args, "enabled");
  if (reject_if_error(c.reply, enabled)) return;
  auto r = prescan::set_prescan_enabled(c.app, *enabled);
  if (reject_if_error(c.reply, r)) return;
  answer(c.reply, prescan::to_json(*r));
}

void check_running_apps(const Call& c) {
  auto names = arg_texts(c.name, c.args, "names");
  if (reject_if_error(c.reply, names)) return;
  base::Json out = base::Json::array();
  for (const auto& n : running_apps::check_running_apps(*names)) out.push_back(base::text(n));
  answer(c.reply, out);
}

void has_full_disk_access(const Call& c) { answer(c.reply, disk_status::has_full_disk_access()); }

void open_full_disk_access_settings(const Call& c) {
  answer_status(c.reply, disk_status::open_full_disk_access_settings());
}

}  // namespace handlers

struct Command {
  std::string_view name;
  void (*handle)(const Call&);
};

// The page's commands. A new command is a handler above and a row here.
constexpr Command kCommands[] = {
    {"start_scan", handlers::start_scan},
    {"cancel_scan", handlers::cancel_scan},
    {"clean_files", handlers::clean_files},
    {"empty_trash", handlers::empty_trash},
    {"explore_path", handlers::explore_path},
    {"explorer_roots", handlers::explorer_roots},
    {"list_volumes", handlers::list_volumes},
    {"set_selected_volumes", handlers::set_selected_volumes},
    {"get_disk_status", handlers::get_disk_status},
    {"delete_snapshots", handlers::delete_snapshots},
    {"get_monitor_config", handlers::get_monitor_config},
    {"set_monitor_config", handlers::set_monitor_config},
    {"get_prescan_status", handlers::get_prescan_status},
    {"set_prescan_enabled", handlers::set_prescan_enabled},
    {"check_running_apps", handlers::check_running_apps},
    {"has_full_disk_access", handlers::has_full_disk_access},
    {"open_full_disk_access_settings", handlers::open_full_disk_access_settings},
};

bool dispatch(app::App& app, const std::string& name, const base::Json& args, const OnceReply& reply) {
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    command.handle(Call{app, name, args, reply});
    return true;
  }
  return false;
}

}  // namespace

bool dispatch_command(app::App& app, const std::string& name, const base::Json& args, Reply reply) {
  OnceReply once{std::make_shared<std::atomic<bool>>(false), std::move(reply)};
  try {
    return dispatch(app, name, args, once);
  } catch (const std::exception& e) {
    once(false, internal_error(e.what()));
  } catch (...) {
    once(false, internal_error(nullptr));
  }
  return true;
}

}  // namespace commands
