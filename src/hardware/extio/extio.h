#pragma once

#include "core/params/device_codes.h"

#include <string>

// Receivers that come as an ExtIO plug-in.
namespace nivora {

/// Lets the user choose a plug-in and tries it out. On success `ui.use_extio` is set.
void extio_setup();

/// The chosen plug-in's short name, such as "ExtIO_USRP".
std::string extio_name();

/// Loads and starts the plug-in before a run's input thread; nothing without one, or with a recording.
/// A plug-in that does not load is switched off, and `mode_result` ends the run.
void request_extio_start();

/// Stops and releases whatever request_extio_start left.
void request_extio_stop();

/// The window thread's part, which other threads reach through the requests above.
void load_extio_library();
void start_extio();
void stop_extio();
/// Stops the hardware first if it runs; nothing when no plug-in is loaded. Also the exit step.
void unload_extio_library();

/// Puts a sensible value into `fg.fq_inc` if it holds none.
void limit_extio_frequency_step();
void set_extio_frequency();
void set_extio_gain();

/// The body of THREAD_EXIO.
void extio_input();

} // namespace nivora
