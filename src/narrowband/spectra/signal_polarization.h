#pragma once

#include "dsp/complex.h"
#include "dsp/cross_power.h"

namespace nivora {

/// How a signal s shows in two RF channels: as `x` s in the first and `y` s in the second.
/// The two make a unit vector, and the real part of `y` is not negative. The default is one channel alone.
struct SignalPolarization {
    float x = 1;
    Complex y = 0;

    /// The polarization that stands out of the unpolarized noise in summed powers.
    static SignalPolarization dominant_in(const CrossPower& sum);
    /// Scales any vector to the form above.
    static SignalPolarization normalized(float x, Complex y);

    /// The part of a pair of values that has this polarization, and the part that has the opposite one.
    Complex matched(Complex first, Complex second) const { return x * first + std::conj(y) * second; }
    Complex opposite(Complex first, Complex second) const { return x * second - y * first; }

    /// The power of `matched`.
    float matched_power(const CrossPower& power) const {
        const float cross = y.real() * power.re_xy - y.imag() * power.im_xy;
        const float sum = x * x * power.x2 + std::norm(y) * power.y2 + 2 * x * cross;
        return sum > 0 ? sum : 0;
    }
};

inline CrossPower operator*(float weight, const CrossPower& power) {
    return {weight * power.x2, weight * power.y2, weight * power.im_xy, weight * power.re_xy};
}

} // namespace nivora
