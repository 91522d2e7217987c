/*
 * Copies the whole picture and paints it back at the end of the scope. pause_ is the first member,
 * so the drawing thread is paused before the copy and released after everything is restored.
 */
#include "core/screen/saved_screen.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/mouse.h"

namespace nivora {

SavedScreen::SavedScreen(ThreadSlot drawing_thread)
    : pause_(drawing_thread), pixels_(static_cast<std::size_t>(screen_width) * screen_height),
      presses_were_ignored_(mouse_help_active.exchange(true)), clear_count_(screen_clear_count) {
    nvr_get_box(0, 0, screen_width, screen_height, pixels_);
}

SavedScreen::~SavedScreen() {
    nvr_put_box(0, 0, screen_width, screen_height, pixels_);
    screen_clear_count = clear_count_;
    nvr_refresh_screen();
    // Puts back the earlier value, not false, so that scopes can nest.
    mouse_help_active = presses_were_ignored_;
}

} // namespace nivora
