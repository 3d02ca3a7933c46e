#include "app/setup.h"

#include "app/monitor.h"
#include "app/volumes.h"

namespace app {

void load_managed_state(App& app) {
  // volumes: VolumeSelection
  app.volumes = std::make_shared<volumes::VolumeSelection>(volumes::load_selection());

  // monitor: MonitorState
  app.monitor = std::make_shared<monitor::MonitorState>(monitor::load_config());

  // prescan: PrescanState
}

}  // namespace app
