#pragma once

#include "dsp/complex.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace nivora {

/// A count of baseband samples that never wraps; only the look-up in a ring does.
using SamplePos = std::int64_t;

template <class T>
T& ring_at(std::span<T> ring, SamplePos position) {
    return ring[position & (std::ssize(ring) - 1)];
}

inline SamplePos sample_before(double position) {
    return static_cast<SamplePos>(std::floor(position));
}

inline Complex interpolated(std::span<const Complex> ring, double position) {
    const SamplePos whole = sample_before(position);
    const auto fraction = static_cast<float>(position - whole);
    return (1 - fraction) * ring_at(ring, whole) + fraction * ring_at(ring, whole + 1);
}

/// The factor that turns `value` onto the positive real axis; 0 for 0.
inline Complex unturning(Complex value) {
    const float magnitude = std::abs(value);
    return magnitude > 0 ? std::conj(value) / magnitude : 0;
}

/// What the Morse decoder looks at. The rings have one size, a power of two.
struct KeyingSignal {
    std::span<const float> power;
    std::span<const float> threshold;  ///< the key is down where the power exceeds it
    std::span<const Complex> coherent; ///< filtered, and turned back by the carrier's phase
    std::span<const Complex> wideband; ///< unfiltered
    std::span<const Complex> carrier;  ///< unit phasors

    std::vector<float> filter_response; ///< from its centre outwards, a value for each bin
    int transform_size = 0;             ///< of the keying spectrum and the filter
    float sampling_speed = 0;           ///< Hz
    int keying_template_max = 0;        ///< samples
    int cw_list_max = 0;                ///< elements

    /// How far back the rings can be trusted.
    SamplePos baseb_maxspan() const { return std::ssize(power) / 8 * 7; }
};

} // namespace nivora
