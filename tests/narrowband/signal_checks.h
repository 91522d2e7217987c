#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// Measurements on test signals. Frequencies are in cycles per sample.
namespace nivora {

inline constexpr double TURN = 2 * std::numbers::pi;

inline double db(double amplitude_ratio) {
    return 20 * std::log10(amplitude_ratio);
}

/// The complex amplitude of the signal at a frequency, through a window with very low side lobes.
template <class Sample>
std::complex<double> line_at(const std::vector<Sample>& signal, double frequency) {
    std::complex<double> sum;
    double weights = 0;
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double weight = std::pow(std::sin(std::numbers::pi * (n + 0.5) / signal.size()), 6);
        sum += weight * std::complex<double>(signal[n]) * std::polar(1.0, -TURN * frequency * n);
        weights += weight;
    }
    return sum / weights;
}

template <class Sample>
std::vector<Sample> without_start(const std::vector<Sample>& signal, std::size_t samples) {
    return {signal.begin() + samples, signal.end()};
}

} // namespace nivora
