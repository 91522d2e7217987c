#pragma once

#include "dsp/complex.h"
#include "dsp/fft/fft16.h"

#include <algorithm>
#include <cmath>

// The 16-bit stages keep their values in floats between the transforms, where every 16-bit integer is exact.
namespace nivora {

/// The nearest 16-bit integer, ties to even.
inline float round_to_16_bits(float value) {
    constexpr float NO_FRACTION_BITS = 0x1.8p23F; // adding this rounds, and unlike rint it vectorises
    return (std::min(32767.0F, std::max(-32768.0F, value)) + NO_FRACTION_BITS) - NO_FRACTION_BITS;
}

inline void narrow_to_16_bits(std::span<const Complex> values, std::span<Complex16> out) {
    std::ranges::transform(values, out.begin(), [](Complex value) {
        return Complex16{static_cast<std::int16_t>(round_to_16_bits(value.real())),
                         static_cast<std::int16_t>(round_to_16_bits(value.imag()))};
    });
}

inline void widen_from_16_bits(std::span<const Complex16> values, std::span<Complex> out) {
    std::ranges::transform(values, out.begin(), [](Complex16 value) { return Complex(value.re, value.im); });
}

inline float largest_part(Complex value) {
    return std::max(std::abs(value.real()), std::abs(value.imag()));
}

/// The largest |I| or |Q| in one of `lanes` interleaved sequences of 16-bit values.
inline int lane_peak(std::span<const Complex> values, int lane = 0, int lanes = 1) {
    float peak = 0;
    for (std::size_t i = lane; i < values.size(); i += lanes)
        peak = std::max(peak, largest_part(values[i]));
    return static_cast<int>(peak);
}

} // namespace nivora
