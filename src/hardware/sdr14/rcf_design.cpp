#include "hardware/sdr14/rcf_design.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace nivora {
namespace {

constexpr int MIDDLE = RCF_SIZE / 2;
constexpr double LARGEST_COEFFICIENT = 524287;

/// A real function on the 256-point grid, in time or in frequency.
using Curve = std::array<double, RCF_SIZE>;

/// The Fourier transform of a curve that is even about index 0, in either direction, unscaled.
Curve even_transform(const Curve& curve) {
    Curve cosine, result{};
    for (int i = 0; i < RCF_SIZE; ++i)
        cosine[i] = std::cos(2 * std::numbers::pi * i / RCF_SIZE);
    for (int k = 0; k < RCF_SIZE; ++k)
        for (int i = 0; i < RCF_SIZE; ++i)
            result[k] += curve[i] * cosine[i * k % RCF_SIZE];
    return result;
}

Curve swap_halves(Curve curve) {
    std::ranges::rotate(curve, curve.begin() + MIDDLE);
    return curve;
}

/// The spectrum, peaking at index 0, of a Gaussian window that has died out where the taps end.
Curve skirt_shape(int taps) {
    const float steepness = 0.5f * std::sqrt(1.0000005f / static_cast<float>(taps));
    Curve window{1};
    for (int i = 1; i < MIDDLE; ++i)
        window[i] = window[RCF_SIZE - i] = std::exp(-std::pow(double{steepness} * i, 2));

    Curve spectrum = even_transform(window);
    for (double& value : spectrum) {
        value /= RCF_SIZE;
        if (std::abs(value) < 1e-6)
            value = 0;
    }
    return spectrum;
}

/// A rectangle around the middle, 2 * half_width + 1 wide, convolved with the skirt shape.
Curve passband(const Curve& skirt, int half_width) {
    const Curve centred = swap_halves(skirt);
    Curve response{};
    for (int i = half_width; i < RCF_SIZE - half_width; ++i) {
        float sum = 0;
        for (int j = i - half_width; j <= i + half_width; ++j)
            sum += static_cast<float>(centred[j]);
        response[i] = sum;
    }
    return response;
}

} // namespace

int rcf_tap_count(Ad6620Decimation decimation) {
    return std::min(RCF_SIZE, decimation.total() / 2);
}

int rcf_half_width(Ad6620Decimation decimation) {
    constexpr double MINUS_10_DB = 0.3162;
    const Curve skirt = skirt_shape(rcf_tap_count(decimation));
    int skirt_width = 1;
    while (skirt_width < MIDDLE && skirt[skirt_width] > MINUS_10_DB * skirt[0])
        ++skirt_width;
    return static_cast<int>(double{MIDDLE} / decimation.rcf - skirt_width);
}

std::array<std::int32_t, RCF_SIZE> sdr14_rcf_design(Ad6620Decimation decimation) {
    const Curve response = passband(skirt_shape(rcf_tap_count(decimation)), rcf_half_width(decimation));
    const Curve impulse = swap_halves(even_transform(swap_halves(response)));
    const auto scale = static_cast<float>(LARGEST_COEFFICIENT / impulse[MIDDLE]);

    // Truncating the smallest values keeps rounding noise out of the tails.
    constexpr double ROUND_ABOVE = 4;
    std::array<std::int32_t, RCF_SIZE> coefficients;
    std::ranges::transform(impulse, coefficients.begin(), [scale](double value) {
        value *= scale;
        return static_cast<std::int32_t>(std::abs(value) > ROUND_ABOVE ? std::round(value) : value);
    });
    return coefficients;
}

int cic_scale(int decimation, int order, int limit) {
    unsigned gain = 1;
    for (int i = 0; i < order; ++i)
        gain *= decimation / 2;
    return std::min<int>(limit, std::bit_width(gain));
}

} // namespace nivora
