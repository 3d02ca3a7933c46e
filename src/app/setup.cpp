#include "app/setup.h"

#include "app/monitor.h"
#include "app/volumes.h"
#include "app/prescan.h"

namespace app {

void load_managed_state(App& app) {
  // volumes: VolumeSelection
  app.volumes = std::make_shared<volumes::VolumeSelection>(volumes::load_selection(app));

  // monitor: MonitorState
  app.monitor = std::make_shared<monitor::MonitorState>(monitor::load_config(app));

  // prescan: PrescanState
  app.prescan = std::make_shared<prescan::PrescanState>(prescan::load_config(app), prescan::load_cache_bytes(app));
}

}  // namespace app
