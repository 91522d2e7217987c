/*
 * Splits summed channel powers into noise and one polarized signal, and brings the signal's vector
 * to unit length.
 */
#include "narrowband/spectra/signal_polarization.h"

#include <cmath>

namespace nivora {

SignalPolarization SignalPolarization::dominant_in(const CrossPower& sum) {
    const double total = double{sum.x2} + sum.y2;
    if (!(total > 0))
        return {};
    const double x_share = sum.x2 / total;
    const double y_share = sum.y2 / total;
    const ComplexDouble cross = ComplexDouble(sum.re_xy, sum.im_xy) / total;
    // With a noise share u in each channel this determinant is u(1 - u), which is close to u while
    // the noise is weak.
    const double unpolarized = x_share * y_share - std::norm(cross);
    if (x_share <= unpolarized || y_share <= unpolarized || std::norm(cross) <= 0)
        return x_share > y_share ? SignalPolarization{1, 0} : SignalPolarization{0, 1};
    // The cross power has the phase of x times conj(y), so y takes the negated angle.
    return normalized(static_cast<float>(std::sqrt(x_share - unpolarized)),
                      Complex(std::polar(std::sqrt(y_share - unpolarized), -std::arg(cross))));
}

SignalPolarization SignalPolarization::normalized(float x, Complex y) {
    const float length = std::sqrt(x * x + std::norm(y));
    if (!(length > 0))
        return {};
    // Negating both parts leaves the polarization the same.
    const float scale = (y.real() < 0 ? -1 : 1) / length;
    return {scale * x, scale * y};
}

} // namespace nivora
