#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

/// The frequency control window, as stored in par_<mode>_fg. The drivers read it from their own threads.
struct FrequencyRecord : WindowRect {
    int yborder = 0;           ///< the line between the frequency (above) and the gain
    Shared<int> direction = 1; ///< of the passband, +1 or -1
    Shared<int> gain;          ///< dB
    Shared<int> gain_inc;      ///< dB

    Shared<double> fq_inc; ///< MHz
    /// MHz, as the hardware sees it (behind any converter). Written only by set_center_freq(), on the thread
    /// that tunes: the main-menu thread as a run is set up (the defaults, a recording's header or settings,
    /// the network sender's first header), the window's thread as it starts an ExtIO plug-in, the wideband
    /// thread, which serves the window's mouse actions, the keyboard command thread, a receiver's input
    /// thread when the frequency is out of its reach, the plug-in's callback when it reports its oscillator,
    /// the network receive thread when the sender retunes, and, inside set_hardware_frequency(), a driver
    /// that fits it to its hardware on its caller's thread. The drivers read it from their own threads.
    Shared<double> center_freq;
    Shared<double> tune_freq; ///< Hz above fft1 bin 0; where an automatic start begins to listen
};

inline FrequencyRecord fg;

/// What follows a new centre frequency, in this order. With none of them it is only stored: the defaults,
/// a frequency that came with the input before the run places its spectrum, and a driver's fit of it while
/// it tunes.
struct CenterFreqFollowUp {
    bool tune = false;   ///< send it to the hardware (set_hardware_frequency), which also places the spectrum
    bool place = false;  ///< only place the spectrum on the dial (update_freq_scale): the input tuned itself
    bool listen = false; ///< move the main listening frequency onto the new centre
    bool redraw = false; ///< show it in the frequency window
    bool save = false;   ///< write par_<mode>_fg
};

/// The one writer of `fg.center_freq`: stores `mhz`, then does what `then` asks. The caller has fitted `mhz`
/// to the hardware's range, as the drivers and the window's checks do.
void set_center_freq(double mhz, CenterFreqFollowUp then = {});

/// Carries out a follow-up, which reaches the hardware, the spectrum, the listening frequencies and the
/// window. Connected by app/wiring/ to the frequency window's; unconnected, as in the tests of a lower layer,
/// the frequency is only stored.
inline Hook<void(double mhz, CenterFreqFollowUp then)> center_freq_follow_up;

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
