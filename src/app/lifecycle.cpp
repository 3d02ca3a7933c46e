#include "app/lifecycle.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/monitor.h"
#include "app/prescan_burst.h"
#include "app/setup.h"
#include "app/tray.h"
#include "app/window_visibility.h"
#include "platform/platform.h"
#include "platform/threads.h"

namespace lifecycle {

namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  assets::AssetTable table;
  const ContextBuilder* build;
  std::optional<context::Context> result;
  std::string failure;
};

void context_thread(ContextJob* job) {
  try {
    auto r = (*job->build)(job->table);
    if (r) job->result = std::move(r).value();
    else job->failure = r.error();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
}

[[noreturn]] void fatal(const std::string& line, int status) {
  std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

context::Context build_context_on_thread(assets::AssetTable table, const ContextBuilder& build) {
  ContextJob job{table, &build, std::nullopt, ""};
  auto th = platform::start_thread("context-create", [&job] { context_thread(&job); }, {.stack_bytes = kContextStack});
  if (!th) fatal("unable to create thread with 8MiB stack: " + th.error().text, 101);
  th->join();
  if (!job.result) fatal("tolva: the generated application context panicked during creation: " + job.failure, 101);
  return std::move(*job.result);
}

bool has_hidden_flag(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--hidden") return true;
  return false;
}

int run(Shell& shell, app::App& app, const std::vector<std::string>& args, assets::AssetTable table,
        const ContextBuilder& build) {
  for (const char* p : kPlugins) {
    if (auto s = shell.register_plugin(p); !s) fatal("tolva: error while building the application: " + s.error(), 1);
  }
  // The cancel (CancelTokens) exists from the App's construction on, so it
  // is registered before the application is built.
  context::Context ctx = build_context_on_thread(table, build);
  if (auto s = shell.build(std::move(ctx)); !s) fatal("tolva: error while building the application: " + s.error(), 1);
  return shell.run_loop([&app, args]() -> base::Status {
    auto s = setup_app(app, args);
    if (!s) fatal("tolva: error while setting up the application: " + s.error(), 1);
    return s;
  });
}

base::Status setup_app(app::App& app, const std::vector<std::string>& args) {
  // Volume selection, monitor settings and the size index's state, in that
  // order; each registered on the handle.
  app::load_managed_state(app);
  if (auto s = tray::setup_tray(app, monitor::is_monitor_enabled(app)); !s) return s;
  monitor::start_monitor_thread(app);
  prescan::start_index_thread(app);
  auto& svc = platform::services();
  if (has_hidden_flag(args)) {
    if (svc.set_activation_regular) svc.set_activation_regular(false);
    return base::Status::success();
  }
  if (svc.show_window) (void)svc.show_window("main");
  return base::Status::success();
}

bool close_requested(app::App& app, bool monitor_on) {
  if (!monitor_on) return false;
  window_visibility::hide_to_background(app);
  return true;
}

bool handle_close_requested(app::App& app) { return close_requested(app, monitor::is_monitor_enabled(app)); }

void handle_reopen(app::App& app) { window_visibility::show_main_window(app); }

void handle_second_instance(app::App& app, const std::vector<std::string>&, const std::string&) {
  window_visibility::show_main_window(app);
}

}  // namespace lifecycle
