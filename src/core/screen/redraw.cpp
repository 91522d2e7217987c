/*
 * Sets the screen thread's event and, with several processors, restarts the block countdown first.
 */
#include "core/screen/redraw.h"

#include "core/platform/processor.h"
#include "core/threads/events.h"

namespace nivora {

void wake_screen() {
    if (no_of_processors > 1)
        screen_wake_countdown = screen_wake_blocks;
    nvr_set_event(EV_SCREEN_WAKE);
}

} // namespace nivora
