#include "app/tray.h"

namespace tray {

// Placeholder until the tray lands.
void rebuild_menu(const app::App&) {}

}  // namespace tray
