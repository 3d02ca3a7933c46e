// The tray menu and the window's visibility (show, hide to the background).
#pragma once

#include "app/app.h"

namespace tray {

// Rebuilds the tray menu whole from the current state (the monitor switch).
void rebuild_menu(const app::App& app);

}  // namespace tray
