// Loading of the managed state at start-up, shared by the desktop shell's
// setup hook and the headless driver.
#pragma once

#include "app/app.h"

namespace app {

// Loads the state files and registers every managed object on `app`
// (volume selection, monitor settings, size index state), in that order.
void load_managed_state(App& app);

}  // namespace app
