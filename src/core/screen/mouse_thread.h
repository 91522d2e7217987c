#pragma once

#include "core/platform/native_window.h"

namespace nivora {

/// From the window thread, which must never wait for what a wheel turn sets off.
void post_mouse_event(const WindowEvent& event);

/// The mouse thread's body; it returns on a CLOSE event.
void nvr_mouse_loop();

/// What the loop does with each event.
void handle_mouse_event(const WindowEvent& event);

} // namespace nivora
