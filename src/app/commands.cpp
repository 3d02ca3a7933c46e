#include "app/commands.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "app/command_args.h"
#include "finders/snapshots.h"
#include "platform/platform.h"

namespace commands {

namespace {

std::mutex g_tasks_mu;
std::condition_variable g_tasks_cv;
int g_tasks = 0;

// One thread per async task, never a pool: a scan holds its thread for the
// whole run.
void spawn_task(const std::string& name, std::function<void()> body) {
  {
    std::lock_guard<std::mutex> lock(g_tasks_mu);
    ++g_tasks;
  }
  std::thread([name, body = std::move(body)] {
    if (platform::services().set_thread_name) platform::services().set_thread_name(name);
    try {
      body();
    } catch (...) {
      // The body answers before it can throw; nothing more to say here.
    }
    std::lock_guard<std::mutex> lock(g_tasks_mu);
    --g_tasks;
    g_tasks_cv.notify_all();
  }).detach();
}

void answer(const Reply& reply, const base::Json& value) { reply(true, base::dump_json(value)); }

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

bool dispatch_command(app::App& app, const std::string& name, const base::Json& args, Reply reply) {
  // --- start_scan (async) ---

  // --- cancel_scan ---
  if (name == "cancel_scan") {
    app.control->cancel_requested.store(true, std::memory_order_release);
    answer(reply, nullptr);
    return true;
  }

  // --- clean_files ---

  // --- empty_trash ---

  // --- explore_path (async) ---

  // --- explorer_roots ---

  // --- list_volumes ---

  // --- set_selected_volumes ---

  // --- get_disk_status ---

  // --- delete_snapshots ---
  if (name == "delete_snapshots") {
    auto ids = arg_texts(name, args, "ids");
    if (reject_if_error(reply, ids)) return true;
    auto result = snapshots::delete_snapshots(*ids);
    if (reject_if_error(reply, result)) return true;
    answer(reply, scan::to_json(*result));
    return true;
  }

  // --- get_monitor_config ---

  // --- set_monitor_config ---

  // --- get_prescan_status ---

  // --- set_prescan_enabled ---

  // --- check_running_apps ---

  // --- has_full_disk_access ---

  // --- open_full_disk_access_settings ---

  (void)spawn_task;
  return false;
}

}  // namespace commands
