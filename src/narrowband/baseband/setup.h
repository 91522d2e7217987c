#pragma once

#include "core/base/shared.h"
#include "core/params/genparm.h"

#include <cstddef>

// Everything behind the third FFT lives in the memory block "baseband". These run on the narrowband
// thread, or before it starts.
namespace nivora {

inline bool morse_decoding() {
    return genparm[GP_ENABLE_MORSE_DECODING] != 0;
}

/// A setting has changed that the rings depend on.
inline bool baseband_reinit_request = true;

/// Memory was short, and the rings hold less than the storage time.
inline bool baseb_buffers_reduced = false;

inline Shared<std::size_t> memory_baseband; ///< bytes

/// Makes the stage anew for a second mixer of `size` points, unless it is that already.
/// When there is no memory for it, `mode_result` says so.
void fit_baseband(int size);

/// Whether the stage exists.
bool baseband_ready();

/// Restarts everything that reads the baseband rings, the audio output and the Morse decoder among them.
void reset_baseband_pointers();

/// The size that daout will have for the present format and block time. The rings hold three times its
/// playing time at the least.
int daout_bytes_needed();

/// Parks the RX output thread, the reader that holds the rings, before they are made anew or moved under it.
/// If it was playing, the chain is asked to restart, which lets it go again. The output defines it, beside
/// the thread.
void pause_rx_output();

/// Puts the output's read position at the baseband write position, dropping whatever waits.
void drop_unplayed_baseband();

/// Checks the guards of the blocks "fft3" and "baseband".
void check_baseband_memory();

/// Frees both at the end of a run.
void free_baseband();

} // namespace nivora
