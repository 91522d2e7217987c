#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"

// How the program stops: on ESC, on a signal, when its window is closed, or after a fatal error.
namespace nivora {

/// Set once and never cleared. Every long loop and every wait ends on it.
inline Shared<bool> kill_all_flag;

/// The first fatal error, or 0. It has an entry in errors.nvr and becomes the exit status.
inline Shared<int> nvrerr_code;

/// Sets `kill_all_flag` and hands the rest to the kill thread. May be called from any thread.
void request_kill();

/// Reports a fatal error and stops the program. It returns with `kill_all_flag` set; the caller unwinds.
/// After the flag is set, further reports are ignored.
void nvrerr(int code);

/// Run first by `kill_all`, whatever state the threads are in. It must not wait long for anything.
inline Hook<void()> unkey_on_kill;

/// Run by `kill_all` when threads will not stop, just before the process is aborted.
inline Hook<void()> show_stop_failure;

/// The kill thread's body: waits for a kill request, then stops every slot but the Sys command thread.
void kill_thread();

} // namespace nivora
