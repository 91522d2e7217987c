#pragma once

#include "core/base/hook.h"

namespace nivora {

/// Work that must be done by the thread that owns the program's window.
enum WindowRequest {
    WINREQ_EXTIO_LOAD = 10,
    WINREQ_EXTIO_UNLOAD,
    WINREQ_EXTIO_START,
    WINREQ_EXTIO_STOP,
    WINREQ_DONE = 98,
    WINREQ_LEAVE,
};

/// Carries out the WINREQ_EXTIO_* requests. WINREQ_EXTIO_STOP and WINREQ_EXTIO_UNLOAD are also passed
/// once at the program's end, whether or not a library is loaded.
inline Hook<void(WindowRequest)> window_request_handler;

/// Posts the request and waits until it has been carried out.
void window_request_wait(WindowRequest request);

/// Ends `run_window_loop`; does not wait.
void leave_window_loop();

/// The window thread: shows the frame buffer and passes keys and mouse events on.
void run_window_loop();

} // namespace nivora
