#pragma once

#include "dsp/fft/fft.h"
#include "wideband/calibration/per_channel.h"

#include <algorithm>

namespace nivora {

/// Points at either end of a calibration spectrum, and beside its centre, that are not trusted.
constexpr int untrusted_points(int size) {
    return std::max(size / 128, 1);
}

/// The spectrum of one pulse in one RF channel, in the first FFT's order and sign. A filter's response is
/// smooth, so whatever departs from the smoothed spectrum is noise or a spur.
struct PulseSpectrum {
    PulseSpectrum(std::vector<Complex> pulse, Fft& fft, bool iq_input);

    std::vector<float> power;
    /// The second difference of the phase. Unlike the phase it does not depend on when the pulse came, so it
    /// can be averaged.
    std::vector<float> curvature;
    std::vector<Complex> smooth;
    std::vector<float> deviation; ///< power of the spectrum less the smoothed one
    float peak = 0;               ///< of the smoothed power
    float noise = 0;              ///< the mean deviation, weighted towards the passband

    int size() const { return static_cast<int>(power.size()); }
    float noise_to_signal() const { return noise / peak; }
};

/// Whether a spur or a jump of phase spoils the passband of any channel. Whole turns that noise has slipped
/// into the curvature are taken out on the way.
bool has_spur(std::span<PulseSpectrum> channels);

} // namespace nivora
