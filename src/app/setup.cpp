#include "app/setup.h"

#include "app/prescan.h"

namespace app {

void load_managed_state(App& app) {
  // volumes: VolumeSelection

  // monitor: MonitorState

  // prescan: PrescanState
  app.prescan = std::make_shared<prescan::PrescanState>(prescan::load_config(app), prescan::load_cache_bytes(app));
}

}  // namespace app
