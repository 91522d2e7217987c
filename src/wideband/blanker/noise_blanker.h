#pragma once

#include "core/base/ring.h"
#include "core/base/shared.h"

#include <array>

// The noise blanker of a run. The thread that back-transforms writes all of this.
namespace nivora {

// For the level bars; see BlankerReport.
inline std::array<Shared<float>, 2> blanker_noise;
inline Shared<int> blanker_noise_level;
inline Shared<float> blanker_pulse_pct;
inline Shared<float> blanker_blank_pct;
/// The strong-signal mask leaves too few bins to judge the noise by.
inline Shared<bool> sellim_error;

// For the timf2 display.
/// The strongest point of the last interval; negative when there is nothing new to show.
inline Shared<int> blanker_trigger = -1;
/// The largest |I| or |Q| of the weak signal in that interval.
inline Shared<float> timf2_blanker_max;

/// Starts the blanker afresh, with the pulse shape of the installed filter correction if there is one.
/// Does nothing with the second FFT off. The processing threads must not be running.
void blanker_setup();
void release_blanker();

/// One pass over the timf2 points that have arrived since the last; publishes in timf2 the points that it
/// has cleaned for good. Runs after fft1_back_to_timf2.
void noise_blanker();

} // namespace nivora
