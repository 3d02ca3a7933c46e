#include "app/setup.h"

namespace app {

void load_managed_state(App& app) {
  // volumes: VolumeSelection

  // monitor: MonitorState

  // prescan: PrescanState
}

}  // namespace app
