#pragma once

#include "wideband/calibration/filter_correction.h"

// A true filter's impulse response is short; what a measured correction holds beyond it is noise and spurs.
// Storing only the short part removes them.
namespace nivora {

/// Levels the amplitude across the narrow spikes that spurs have left in the passband, and scales each
/// channel to a largest |re| + |im| of 1 there.
void remove_spikes(FilterCorrection& correction);

/// Time zero first, channels side by side.
std::vector<Complex> impulse_response(const FilterCorrection& correction);

struct ShorteningAdvice {
    /// The share of the energy that is lost by keeping only 4, 8, 16 ... points, up to all of them.
    std::vector<double> lost;
    int size = 0;       ///< points to keep
    bool noisy = false; ///< that is nearly all of them

    ShorteningAdvice(std::span<const Complex> impulse_response, int channels);
};

} // namespace nivora
