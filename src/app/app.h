// The application handle: the managed state the commands and background
// services share. Each managed object has its own lock (or is one atomic);
// no code path holds two of their locks at once. A member left null has not
// been registered yet (commands that need it reject).
#pragma once

#include <memory>

#include "scan/progress.h"

namespace prescan {
struct PrescanState;
}
namespace monitor {
struct MonitorState;
}
namespace volumes {
struct VolumeSelection;
}

namespace app {

struct App {
  std::shared_ptr<scan::CancelTokens> cancels = std::make_shared<scan::CancelTokens>();
  std::shared_ptr<prescan::PrescanState> prescan;
  std::shared_ptr<monitor::MonitorState> monitor;
  std::shared_ptr<volumes::VolumeSelection> volumes;
};

}  // namespace app
