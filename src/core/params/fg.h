#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

/// The frequency control window, as stored in par_<mode>_fg. The drivers read it from their own threads.
struct FrequencyRecord : WindowRect {
    int yborder = 0;           ///< the line between the frequency (above) and the gain
    Shared<int> direction = 1; ///< of the passband, +1 or -1
    Shared<int> gain;          ///< dB
    Shared<int> gain_inc;      ///< dB

    Shared<double> fq_inc;      ///< MHz
    Shared<double> center_freq; ///< MHz, as the hardware sees it (behind any converter)
    Shared<double> tune_freq;   ///< Hz above fft1 bin 0; where an automatic start begins to listen
};

inline FrequencyRecord fg;

// Where the first FFT lies on the dial.

/// +1 when rising bins are rising frequencies, else -1. Set before a run by whoever knows the input.
inline Shared<int> passband_direction = 1;

/// The radio frequency of fft1 bin 0 in units of 100 kHz, and in Hz. Written by update_freq_scale.
inline Shared<double> spectrum_low_edge;
inline Shared<double> spectrum_low_edge_hz;

/// The radio frequency of the middle of the passband. Written by update_freq_scale.
inline Shared<double> passband_center_mhz;

/// Hz, the crystal corrections of the converter units selected for reception. Written by their driver.
inline Shared<int> qmk_freq_correction;

/// The main listening frequency as last shown. Written by the screen thread.
inline Shared<double> listening_freq_khz;

} // namespace nivora
