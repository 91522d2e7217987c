#pragma once

namespace nivora {

// Figures for the Morse decoder, set with the rings.
inline int cw_waveform_slots = 0; ///< samples in a keying template
inline int cw_element_slots = 0;  ///< records in the element list

/// Sizes, allocates and clears everything behind the third FFT. Runs on the narrowband thread, or before it.
void init_baseband();

/// Restarts everything that reads the baseband rings, the Morse decoder among them. Narrowband thread.
void reset_baseband_pointers();

/// Frees the memory blocks "fft3" and "baseband" at the end of a run.
void free_baseband();

} // namespace nivora
