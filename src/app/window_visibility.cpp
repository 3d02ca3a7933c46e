#include "app/window_visibility.h"

#include "platform/platform.h"

namespace window_visibility {

void show_main_window(app::App&) {
  auto& s = platform::services();
  if (s.set_activation_regular) s.set_activation_regular(true);
  if (s.show_window) (void)s.show_window("main");  // fails, ignored, when there is no window
}

void hide_to_background(app::App&) {
  auto& s = platform::services();
  if (s.hide_window) (void)s.hide_window("main");
  if (s.set_activation_regular) s.set_activation_regular(false);
}

}  // namespace window_visibility
