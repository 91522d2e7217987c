#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"

namespace nivora {

/// Work that must be done by the thread that owns the program's window.
enum WindowRequest {
    WINREQ_EXTIO_LOAD = 10,
    WINREQ_EXTIO_UNLOAD,
    WINREQ_EXTIO_START,
    WINREQ_EXTIO_STOP,
    WINREQ_DONE = 98,
};

/// Carries out the WINREQ_EXTIO_* requests. WINREQ_EXTIO_STOP and WINREQ_EXTIO_UNLOAD are also passed
/// once at the program's end, whether or not a library is loaded.
inline Hook<void(WindowRequest)> window_request_handler;

/// ESC and the window's close button ask before they stop the program. Follows `ui.operator_skil`, which
/// the window thread may not read.
inline Shared<bool> confirm_exit;

/// Posts the request and waits until it has been carried out.
void window_request_wait(WindowRequest request);

/// What a termination request, the answer Y and a second close of the window do: stops the program or,
/// when it is stopping already, ends its error screen.
void request_exit();

/// Ends `run_window_loop`, and every wait for a request that it has not yet taken; does not wait.
void leave_window_loop();

/// The window thread: shows the frame buffer and passes keys and mouse events on.
void run_window_loop();

} // namespace nivora
