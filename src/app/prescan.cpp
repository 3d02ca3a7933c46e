#include "app/prescan.h"

namespace prescan {

UserBusyGuard::UserBusyGuard(const app::App& app) : state(app.prescan) {
  if (state) state->user_busy.store(true);
}

UserBusyGuard::~UserBusyGuard() {
  if (state) state->user_busy.store(false);
}

void invalidate(const app::App&, const std::vector<std::string>&) {}

}  // namespace prescan
