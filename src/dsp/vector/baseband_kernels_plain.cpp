#include "dsp/vector/baseband_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace nivora::plain {
namespace {

/// `condition ? yes : no`, without the branch that the compiler makes when `yes` takes long: noise falls on
/// either side of the matrix's edge at random, and the branch would be mispredicted half of the time.
float choose(bool condition, float yes, float no) {
    const std::uint32_t mask = 0U - static_cast<std::uint32_t>(condition);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(yes) & mask) |
                                (std::bit_cast<std::uint32_t>(no) & ~mask));
}

} // namespace

void detect_coherently(std::span<Complex> carrier, std::span<const Complex> raw, bool less_carrier,
                       float least, std::span<float> amplitude, std::span<Complex> coherent) {
    for (std::size_t n = 0; n < carrier.size(); ++n) {
        const float magnitude = std::sqrt(std::norm(carrier[n]));
        amplitude[n] = magnitude > 0 ? magnitude : least;
        if (magnitude > 0)
            carrier[n] *= 1 / magnitude;
        coherent[n] = raw[n] * std::conj(carrier[n]) - (less_carrier ? magnitude : 0);
    }
}

void phase_cells(std::span<const Complex> points, float scale, float limit, int size, std::span<int> cells) {
    // As clamp_to_int, NaN included, but by a minimum and a maximum: the points pulled in onto the circle
    // fall at random on both sides of the last cell's edge.
    const auto cell = [last = double(size - 1), middle = size / 2](float offset) {
        const double value = offset + middle;
        const double above_first = 0 < value ? value : 0;
        return static_cast<int>(last < above_first ? last : above_first);
    };
    for (std::size_t n = 0; n < points.size(); ++n) {
        Complex point = scale * points[n];
        const bool outside = std::max(std::abs(point.real()), std::abs(point.imag())) > limit;
        point *= choose(outside, limit / std::sqrt(std::norm(point)), 1.0F);
        cells[n] = cell(point.imag()) * size + cell(point.real());
    }
}

} // namespace nivora::plain
