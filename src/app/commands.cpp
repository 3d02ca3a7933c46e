#include "app/commands.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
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
  try {
    std::thread([name, reply, body = std::move(body), done] {
      if (platform::services().set_thread_name) platform::services().set_thread_name(name);
      try {
        body();
      } catch (const std::exception& e) {
        reply(false, internal_error(e.what()));
      } catch (...) {
        reply(false, internal_error(nullptr));
      }
      done();
    }).detach();
  } catch (...) {
    done();  // no thread: the caller's handler answers the page
    throw;
  }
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

bool dispatch(app::App& app, const std::string& name, const base::Json& args, const OnceReply& reply) {
  // --- start_scan (async, one at a time) ---
  if (name == "start_scan") {
    auto skip = arg_bool(name, args, "skipNodeModules");
    if (reject_if_error(reply, skip)) return true;
    auto snapshots = arg_bool(name, args, "scanSnapshots");
    if (reject_if_error(reply, snapshots)) return true;
    auto keep = arg_texts(name, args, "keepPaths");
    if (reject_if_error(reply, keep)) return true;
    app::App handle = app;
    // The token is taken here, so a cancel asked right after this call
    // reaches the run even while it waits for its turn.
    std::shared_ptr<scan::ScanControl> token = app.cancels->begin();
    queue_scan(reply, [handle, token, skip = *skip, snapshots = *snapshots, keep = *keep, reply] {
      // Cancelled before its turn: nothing walked, nothing to announce.
      if (scan::cancelled(*token)) return reply(false, scan::kCancelled);
      auto r = scan::start_scan(handle, token, skip, snapshots, keep);
      if (reject_if_error(reply, r)) return;
      answer(reply, scan::to_json(*r));
    });
    return true;
  }

  // --- cancel_scan ---
  if (name == "cancel_scan") {
    app.cancels->cancel();
    answer(reply, nullptr);
    return true;
  }

  // --- clean_files (async) ---
  // A clean, emptying the Trash and deleting snapshots run as tasks of their
  // own: the caller's thread is the window's, and it must go on drawing the
  // clean's progress (and stay usable while macOS asks for a password).
  if (name == "clean_files") {
    auto paths = arg_texts(name, args, "paths");
    if (reject_if_error(reply, paths)) return true;
    auto trash = arg_optional_texts(name, args, "trashPaths");
    if (reject_if_error(reply, trash)) return true;
    auto ignore = arg_bool(name, args, "ignoreSystemWriteFailures");
    if (reject_if_error(reply, ignore)) return true;
    auto keep = arg_texts(name, args, "keepPaths");
    if (reject_if_error(reply, keep)) return true;
    app::App handle = app;
    spawn_task("clean_files", reply, [handle, paths = *paths, trash = *trash, ignore = *ignore, keep = *keep, reply] {
      auto r = scan::clean_files(handle, paths, trash, ignore, keep);
      if (reject_if_error(reply, r)) return;
      answer(reply, scan::to_json(*r));
    });
    return true;
  }

  // --- empty_trash (async) ---
  if (name == "empty_trash") {
    app::App handle = app;
    spawn_task("empty_trash", reply, [handle, reply] {
      auto r = scan::empty_trash(handle);
      if (reject_if_error(reply, r)) return;
      answer(reply, *r);
    });
    return true;
  }

  // --- explore_path (async) ---
  if (name == "explore_path") {
    app::App handle = app;
    std::shared_ptr<scan::ScanControl> token = app.cancels->begin();
    spawn_task("explore_path", reply, [handle, token, args, reply] {
      auto path = arg_text("explore_path", args, "path");
      if (reject_if_error(reply, path)) return;
      auto r = explorer::explore_path(handle, token, *path);
      if (reject_if_error(reply, r)) return;
      answer(reply, explorer::to_json(*r));
    });
    return true;
  }

  // --- explorer_roots ---
  if (name == "explorer_roots") {
    auto r = explorer::explorer_roots();
    if (!reject_if_error(reply, r)) answer(reply, base::Json(*r));
    return true;
  }

  // --- list_volumes ---
  if (name == "list_volumes") {
    base::Json out = base::Json::array();
    for (const auto& v : volumes::list_volumes(app)) out.push_back(volumes::to_json(v));
    answer(reply, out);
    return true;
  }

  // --- set_selected_volumes ---
  if (name == "set_selected_volumes") {
    auto paths = arg_texts(name, args, "paths");
    if (reject_if_error(reply, paths)) return true;
    answer_status(reply, volumes::set_selected_volumes(app, *paths));
    return true;
  }

  // --- get_disk_status ---
  if (name == "get_disk_status") {
    auto r = disk_status::get_disk_status();
    if (!reject_if_error(reply, r)) answer(reply, disk_status::to_json(*r));
    return true;
  }

  // --- delete_snapshots ---
  if (name == "delete_snapshots") {
    auto ids = arg_texts(name, args, "ids");
    if (reject_if_error(reply, ids)) return true;
    spawn_task("delete_snapshots", reply, [ids = *ids, reply] {
      auto result = snapshots::delete_snapshots(ids);
      if (reject_if_error(reply, result)) return;
      answer(reply, scan::to_json(*result));
    });
    return true;
  }

  // --- get_monitor_config ---
  if (name == "get_monitor_config") {
    if (!app.monitor) {
      reply(false, "state not managed for field `state` on command `get_monitor_config`");
      return true;
    }
    auto r = monitor::get_monitor_config(*app.monitor);
    if (!reject_if_error(reply, r)) answer(reply, monitor::to_json(*r));
    return true;
  }

  // --- set_monitor_config ---
  if (name == "set_monitor_config") {
    auto enabled = arg_bool(name, args, "enabled");
    if (reject_if_error(reply, enabled)) return true;
    auto r = monitor::apply_monitor_enabled(app, *enabled);
    if (!reject_if_error(reply, r)) answer(reply, monitor::to_json(*r));
    return true;
  }

  // --- get_prescan_status ---
  if (name == "get_prescan_status") {
    if (!app.prescan) {
      reply(false, "state not managed for field `state` on command `get_prescan_status`");
      return true;
    }
    answer(reply, prescan::to_json(prescan::get_prescan_status(*app.prescan)));
    return true;
  }

  // --- set_prescan_enabled ---
  if (name == "set_prescan_enabled") {
    auto enabled = arg_bool(name, args, "enabled");
    if (reject_if_error(reply, enabled)) return true;
    auto r = prescan::set_prescan_enabled(app, *enabled);
    if (reject_if_error(reply, r)) return true;
    answer(reply, prescan::to_json(*r));
    return true;
  }

  // --- check_running_apps ---
  if (name == "check_running_apps") {
    auto names = arg_texts(name, args, "names");
    if (reject_if_error(reply, names)) return true;
    base::Json out = base::Json::array();
    for (const auto& n : running_apps::check_running_apps(*names)) out.push_back(base::text(n));
    answer(reply, out);
    return true;
  }

  // --- has_full_disk_access ---
  if (name == "has_full_disk_access") {
    answer(reply, disk_status::has_full_disk_access());
    return true;
  }

  // --- open_full_disk_access_settings ---
  if (name == "open_full_disk_access_settings") {
    answer_status(reply, disk_status::open_full_disk_access_settings());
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
