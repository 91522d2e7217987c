#pragma once

#include "core/base/saturate.h"

#include <cstdint>

// Corrections for a receiver's crystal. `freq_adjust` is its error in units of 10 ppb.
namespace nivora {

inline constexpr double FREQ_ADJUST_UNITY = 1e8;

/// Rounded through a float, because par_userint holds the rates that were stored that way.
inline int corrected_rate(double nominal_hz, int freq_adjust) {
    return saturate(static_cast<float>(std::rint(nominal_hz * (freq_adjust + FREQ_ADJUST_UNITY) * 1e-8)));
}

/// What to ask of the tuner, in Hz, so that it lands on `mhz`.
inline double corrected_frequency(double mhz, int freq_adjust) {
    return (FREQ_ADJUST_UNITY - freq_adjust) * mhz * 0.01;
}

/// Truncates, but not a value that binary fractions left a hair below a whole hertz.
inline std::int64_t whole_hz(double hz) {
    return saturate<std::int64_t>(hz + 0.001);
}

/// For tuners that take 32 bits.
inline std::uint32_t tuner_hz(double mhz, int freq_adjust = 0) {
    return static_cast<std::uint32_t>(whole_hz(corrected_frequency(mhz, freq_adjust)));
}

} // namespace nivora
