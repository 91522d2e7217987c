#pragma once

#include "dsp/complex.h"

namespace nivora {

/// The powers of one bin of two RF channels X and Y, and their cross product X conj(Y).
struct CrossPower {
    float x2 = 0;
    float y2 = 0;
    float im_xy = 0;
    float re_xy = 0;

    CrossPower& operator+=(const CrossPower& other) {
        x2 += other.x2;
        y2 += other.y2;
        im_xy += other.im_xy;
        re_xy += other.re_xy;
        return *this;
    }
};

inline CrossPower cross_power(Complex x, Complex y) {
    const Complex product = x * std::conj(y);
    return {std::norm(x), std::norm(y), product.imag(), product.real()};
}

/// The power of a summed bin with its unpolarized share, mostly noise, halved. A silent bin gives 0.
inline float polarized_power(const CrossPower& sum) {
    const double total = double{sum.x2} + sum.y2;
    if (total == 0)
        return 0;
    const double coherence = double{sum.re_xy} * sum.re_xy + double{sum.im_xy} * sum.im_xy;
    return static_cast<float>(total + 2 * (coherence - double{sum.x2} * sum.y2) / total);
}

} // namespace nivora
