// Process start and the application's life: run (plugins, the context on
// its 8 MiB thread, the event loop), the setup hook, and the window-close,
// re-open and second-launch handlers. GUI-free: the desktop shell is reached
// through the Shell record below and platform::services().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "context/config.h"

namespace lifecycle {

// The shell plugins, registered in this order.
inline constexpr const char* kPlugins[] = {"single-instance", "opener", "notification",
                                           "updater",         "process", "autostart"};

// What run asks of the desktop shell.
struct Shell {
  // Registers one plugin by name; an error ends start-up.
  std::function<base::Status(const std::string& plugin)> register_plugin;
  // Builds the application from the context (the shell keeps the context).
  std::function<base::Status(context::Context context)> build;
  // Runs the event loop. Once it is ready the shell creates the window
  // "main" (hidden) and calls `ready`; an error from `ready` ends the
  // process with a fatal message. Returns the exit status the loop ended with.
  std::function<int(std::function<base::Status()> ready)> run_loop;
};

using ContextBuilder = std::function<base::Result<context::Context>(assets::AssetTable)>;

// Runs `build` with the table on a thread of its own with an 8 MiB stack
// and waits for it. A failure (an error value or an exception) writes one
// line to standard error and exits the process with status 101; a thread
// that cannot be started is fatal too.
context::Context build_context_on_thread(assets::AssetTable table, const ContextBuilder& build = context::build_context);

// The whole start-up; returns the exit status of the event loop.
int run(Shell& shell, app::App& app, const std::vector<std::string>& args, assets::AssetTable table,
        const ContextBuilder& build = context::build_context);

// Whether an argument (the program path included) is exactly "--hidden".
bool has_hidden_flag(const std::vector<std::string>& args);

// The setup hook: managed state, tray, background threads, then show the
// window "main" unless "--hidden" (then the accessory policy instead).
base::Status setup_app(app::App& app, const std::vector<std::string>& args);

// A close request of the window. true: the close is cancelled and the
// window went to the background (the monitor is on); false: let it close,
// which ends the application.
bool handle_close_requested(app::App& app);
bool close_requested(app::App& app, bool monitor_on);

// Re-open from the taskbar / Dock, whatever the windows' state.
void handle_reopen(app::App& app);

// A second launch: its arguments and working folder are ignored.
void handle_second_instance(app::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace lifecycle
