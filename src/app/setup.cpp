#include "app/setup.h"

#include "app/monitor.h"
#include "app/volumes.h"
#include "app/prescan.h"
#include "base/atomic_file.h"
#include "base/paths.h"

namespace app {

void load_managed_state(App& app) {
  // State writes cut short by a kill leave their temporaries behind.
  if (auto file = prescan::data_file(app, prescan::kConfigFile)) base::sweep_interrupted_writes(base::parent(*file));

  // volumes: VolumeSelection
  app.volumes = std::make_shared<volumes::VolumeSelection>(volumes::load_selection(app));

  // monitor: MonitorState
  app.monitor = std::make_shared<monitor::MonitorState>(monitor::load_config(app));

  // prescan: PrescanState
  app.prescan = std::make_shared<prescan::PrescanState>(prescan::load_config(app), prescan::load_cache_bytes(app));
}

}  // namespace app
