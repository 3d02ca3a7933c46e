// The tray icon and its menu: "Open Tolva", the "Monitor disk space" check
// item, a separator and "Quit Tolva". The menu is built whole each time and
// never edited in place. Everything here runs on the shell's main thread.
#pragma once

#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "platform/platform.h"

namespace tray {

// The four entries, in order; the check item ticked when the monitor is on.
std::vector<platform::TrayMenuItem> build_tray_menu(bool ticked);

// Creates the tray icon "main" (tooltip "Tolva", the embedded glyph, the
// menu). Called once by the setup hook; an error ends the process there.
base::Status setup_tray(app::App& app, bool monitor_on);

// Rebuilds the tray menu whole from the current state (the monitor switch).
void rebuild_menu(const app::App& app);

// A menu choice, by the entry's id: "open", "monitor_toggle", "quit";
// anything else does nothing.
void handle_tray_menu_event(app::App& app, const std::string& id);

// The embedded tray glyph (44 x 44 PNG, black on transparent).
const std::string& icon_png();

}  // namespace tray
