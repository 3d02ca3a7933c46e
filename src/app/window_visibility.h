// How the application presents itself: shown with a taskbar (Dock) entry,
// or hidden in the background with only its tray icon. Every error of the
// shell is ignored here; the remaining steps still run.
#pragma once

#include "app/app.h"

namespace window_visibility {

// Regular activation policy first, then show, un-minimise and focus the
// window "main" (when it exists).
void show_main_window(app::App& app);

// Hide the window "main" (when it exists), then the accessory policy.
void hide_to_background(app::App& app);

}  // namespace window_visibility
