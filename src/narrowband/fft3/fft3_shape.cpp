/*
 * Makes the window and the edge taper for one transform size, then works out the leakage figures
 * from the finished window. Those figures come from transforming a test tone, so rounding noise is
 * in them; it is estimated from the same spectrum and decides where the leakage table ends. No
 * state outlives a call.
 */
#include "narrowband/fft3/fft3_shape.h"

#include "dsp/fft/fft.h"
#include "dsp/windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nivora {
namespace {

constexpr float AUDIBLE_LEAKAGE = 1e-5F;

/// The power spectrum of a tone halfway between two bins, which is where a window leaks most.
std::vector<double> half_bin_spectrum(const std::vector<float>& window) {
    const int size = static_cast<int>(window.size());
    std::vector<Complex> tone(size);
    for (int n = 0; n < size; ++n)
        tone[n] = Complex(std::polar<double>(1, std::numbers::pi * n / size)) * window[n];
    Fft(size).inverse(tone);
    std::vector<double> power(size);
    std::ranges::transform(tone, power.begin(), [](Complex bin) { return std::norm(ComplexDouble(bin)); });
    return power;
}

void measure_leakage(Fft3Shape& shape) {
    const int size = shape.size();
    const int half = size / 2;
    const std::vector<double> power = half_bin_spectrum(shape.window);

    // Far out the two sides are alike but for rounding, so their difference shows the noise.
    double floor = 0;
    // The sum runs over a quarter of the bins but is divided by an eighth of them, so the floor is
    // twice the mean difference.
    for (int distance = half / 2; distance < half; ++distance)
        floor += std::abs(power[distance] - power[size - distance]) / (size / 8);
    const auto amplitude = [&](double sum) {
        // Holding the numerator at half the floor or more keeps the root real where noise
        // outweighs the leakage.
        return static_cast<float>(std::sqrt(std::max(sum - floor, floor / 2) / (power[0] - floor)));
    };

    shape.leakage = {1};
    for (int distance = 1; distance < half; ++distance)
        shape.leakage.push_back(amplitude((power[distance] + power[size - distance]) / 2));

    const auto first_below = [&](int distance, float level) {
        while (distance < half && shape.leakage[distance] > level)
            ++distance;
        return distance;
    };
    const int inaudible = first_below(2, AUDIBLE_LEAKAGE);
    // If entries 2 to 5 exceed the limit and entry 6 does not, inaudible is 6 and the half width
    // 4.
    shape.window_halfwidth = inaudible - 2;
    shape.leakage.resize(first_below(inaudible, 1.5F * amplitude(0)));
}

std::vector<float> make_edge_taper(int size) {
    std::vector<float> taper = make_window_float(WINDOW_RAMP_WEIGHT, size, 0);
    const double step = 6.0 / std::max(static_cast<int>(0.075 * size), 1);
    for (int bin = 0; bin < size / 2; ++bin) {
        // For 1024 points the step is 6 / 76, so bin 0 is scaled by about 8e-9, bin 51 by about a
        // half and bin 76 by 0.998.
        const auto fade = static_cast<float>(0.5 * std::erfc(4 - bin * step));
        taper[bin] *= fade;
        taper[size - 1 - bin] *= fade;
    }
    return taper;
}

} // namespace

Fft3Shape make_fft3_shape(int size, int window_power) {
    Fft3Shape shape{.window = make_window_float(WINDOW_FULL, size, window_power),
                    .edge_taper = make_edge_taper(size)};
    measure_leakage(shape);
    return shape;
}

} // namespace nivora
