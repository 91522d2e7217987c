#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"

namespace nivora {

// Figures for the coherent window's oscilloscope and the Morse decoder, set with the rings.
inline Shared<int> cg_oscill_delay; ///< samples by which the traces trail the newest data
inline Shared<int> cg_oscill_inc;   ///< samples that an arrow key steps
inline int cw_waveform_slots = 0;   ///< samples in a keying template
inline int cw_element_slots = 0;    ///< records in the element list

/// Called, with the screen thread paused, before the rings are replaced: restarts the oscilloscope.
inline Hook<void()> restart_cg_oscill_hook;

/// Sizes, allocates and clears everything behind the third FFT. Runs on the narrowband thread, or before it.
void init_baseband();

/// Frees the memory blocks "fft3" and "baseband" at the end of a run.
void free_baseband();

} // namespace nivora
