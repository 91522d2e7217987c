/*
 * Tabulates the windows and ramps applied around the transforms. window_value gives one point of a
 * window with peak 1; the half, full and paired float tables pass it through normalised_half to
 * set their mean square, while the reciprocal and 16-bit tables use it unscaled. The ramp tables
 * rest on ramp_value instead. Sizes are expected to be even, since the centre is taken at half the
 * length.
 */
#include "dsp/windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nivora {
namespace {

using std::numbers::pi;

// The edge is at half height where index times step is 3.6. With 1024 points the step is 0.078,
// which puts it near point 46.
double flat_top_step(int length) {
    const double step = 80.0 / length; // short windows get gentler edges, or theirs would be a single point
    return length < 64 ? step * (2.0 / 3) * (10.0 / 17) : length < 128 ? step * (2.0 / 3) : step;
}

/// Point `index` of a window of `length` points with its peak, 1, at length / 2.
double window_value(int power, int index, int length) {
    // Folds the second half onto the first, so point 5 of 8 takes the value of point 3.
    index = std::min(index, length - index);
    switch (power) {
    case 0: return 1;
    // The distance is 0 at the centre and 4.2 at index 0 for any even length, where the value has
    // fallen to about 2.5e-8.
    case WINDOW_POWER_GAUSSIAN: {
        const double distance = (length / 2 - index) * 8.4 / length;
        return std::pow(2.7, -distance * distance);
    }
    case WINDOW_POWER_FLAT_TOP: return 0.5 * std::erfc(3.6 - index * flat_top_step(length));
    default: return std::pow(std::sin(pi * index / length), power);
    }
}

template <class Value, class Formula>
std::vector<Value> tabulate(int count, Formula formula) {
    // Each result is cast to Value, which cuts off the fraction when the table holds integers.
    std::vector<Value> table(count);
    for (int i = 0; i < count; ++i)
        table[i] = static_cast<Value>(formula(i));
    return table;
}

/// Counts the centre twice, so a short window comes out a little low. Calibrated levels rest on this.
std::vector<float> normalised_half(int length, int power) {
    auto half = tabulate<float>(length / 2 + 1, [&](int i) { return window_value(power, i, length); });
    // The scaling would spoil a table of ones: with length 8 its five ones would each become
    // 0.894.
    if (power == 0)
        return half;
    double squares = 0;
    for (const float value : half)
        squares += double{value} * value;
    // A sine of length 8 has squares adding to 2.5 over its half, so the mean is taken as 2 * 2.5
    // / 8 = 0.625 and the gain is 1.265.
    const auto gain = static_cast<float>(1 / std::sqrt(2 * squares / length));
    for (float& value : half)
        value *= gain;
    return half;
}

std::vector<float> full_window(int size, int power) {
    const auto half = normalised_half(size, power);
    return tabulate<float>(size, [&](int i) { return half[std::min(i, size - i)]; });
}

float ramp_value(int index, int size) {
    // Starts at about 3e-6 for index 0, passes one half near a quarter of the size and is 1 to
    // float precision at size / 2.
    return 0.5F * static_cast<float>(std::erfc(3.2 - index * 13.0 / size));
}

} // namespace

std::vector<float> make_window_float(WindowKind kind, int size, int power) {
    switch (kind) {
    case WINDOW_HALF: return normalised_half(size, power);
    case WINDOW_REAL_HALF: return normalised_half(2 * size, power);
    case WINDOW_FULL: return full_window(size, power);
    case WINDOW_PAIRED: {
        const auto full = full_window(size, power);
        // With size 8 the indices run 0, 4, 1, 5, 2, 6, 3, 7: even places read the first half and
        // odd places the second.
        return tabulate<float>(size, [&](int i) { return full[i / 2 + i % 2 * (size / 2)]; });
    }
    case WINDOW_RECIPROCAL:
        return tabulate<float>(size / 2 + 1,
                               [&](int i) { return i == 0 ? 1 : 1 / window_value(power, i, size); });
    case WINDOW_RAMP: return tabulate<float>(size / 2 + 1, [&](int i) { return ramp_value(i, size); });
    case WINDOW_RAMP_WEIGHT:
        // The small addend bounds the weight where the ramp is almost 0, to roughly 4 million at
        // the two ends. Mirroring about size - 1 gives both ends index 0.
        return tabulate<float>(
            size, [&](int i) { return std::pow(ramp_value(std::min(i, size - 1 - i), size) + 0.0005, -2); });
    }
    return {};
}

std::vector<std::int16_t> make_window_short(WindowKind kind, int size, int power) {
    if (kind == WINDOW_RECIPROCAL)
        return tabulate<std::int16_t>(size / 2 + 1, [&](int i) {
            const double value = window_value(power, i, size);
            // The limit takes effect where the window is below about 0.496, since 16256 / 0.496 is
            // already past 32766.
            return value == 0 ? 0 : std::min(0.5 * 32512 / value, 32766.0);
        });
    return tabulate<std::int16_t>(
        size, [&](int i) { return std::min(window_value(power, i, size) * 32768.5, 32767.0); });
}

float window_overlap(int power) {
    switch (power) {
    case 0: return 0;
    case WINDOW_POWER_GAUSSIAN: return 0.8F;
    case WINDOW_POWER_FLAT_TOP: return 0.625F;
    // Solves sin(x)^power = 0.5 and doubles that point's share of the window. Power 2 gives x = pi
    // / 4 and an overlap of 0.5; power 1 gives a third.
    default: return static_cast<float>(2 / pi * std::asin(std::pow(0.5, 1.0 / power)));
    }
}

} // namespace nivora
