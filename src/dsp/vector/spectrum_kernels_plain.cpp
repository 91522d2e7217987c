/*
 * Runs the spectrum passes one element at a time in ordinary C++. The vector kernels hand these
 * functions the tail of their spans, so a change of meaning here has to be made there too, or the
 * last few bins would differ from the rest. The functions share no state; the first span sets the
 * length and the others must be at least as long.
 */
#include "dsp/vector/spectrum_kernels.h"

#include <algorithm>
#include <cmath>

namespace nivora::plain {

void multiply_bins(std::span<Complex> bins, std::span<const Complex> factors) {
    for (std::size_t k = 0; k < bins.size(); ++k)
        bins[k] *= factors[k];
}

void store_power(std::span<const Complex> bins, std::span<float> power) {
    for (std::size_t k = 0; k < bins.size(); ++k)
        power[k] = std::norm(bins[k]);
}

void multiply_and_add_power(std::span<Complex> bins, std::span<const Complex> factors, std::span<float> sum) {
    for (std::size_t k = 0; k < bins.size(); ++k) {
        bins[k] *= factors[k];
        sum[k] += std::norm(bins[k]);
    }
}

void store_and_add_power(std::span<const Complex> bins, std::span<float> power, std::span<float> sum) {
    for (std::size_t k = 0; k < bins.size(); ++k) {
        power[k] = std::norm(bins[k]);
        sum[k] += power[k];
    }
}

void add_values(std::span<const float> values, std::span<float> sum) {
    for (std::size_t k = 0; k < values.size(); ++k)
        sum[k] += values[k];
}

void slide_sum(std::span<const float> entering, std::span<const float> leaving, float floor,
               std::span<double> wide, std::span<float> sum) {
    for (std::size_t k = 0; k < entering.size(); ++k) {
        // Both floats are widened first, so the difference is formed in double precision and not
        // rounded to float before it reaches the running total.
        wide[k] += static_cast<double>(entering[k]) - static_cast<double>(leaving[k]);
        sum[k] = std::max(static_cast<float>(wide[k]), floor);
    }
}

void log10_values(std::span<const float> values, std::span<float> logs) {
    for (std::size_t k = 0; k < values.size(); ++k)
        logs[k] = std::log10(values[k]);
}

std::size_t find_above(std::span<const float> values, float limit) {
    // Without a match find_if returns the end, so the difference is the number of values, and 0
    // for an empty span.
    return static_cast<std::size_t>(
        std::ranges::find_if(values, [limit](float value) { return value > limit; }) - values.begin());
}

} // namespace nivora::plain
