/*
 * Completes a transform descriptor for the window power that genparm holds. The reciprocal window
 * has to come first, because the crossover length is read off it and the fade tables then multiply
 * it into their slopes. Where no crossover is needed, both tables end up empty.
 */
#include "dsp/fft_descriptor.h"

#include "core/params/run_state.h"
#include "dsp/windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nivora {
namespace {

/// A fade reaches outwards until undoing the window raises errors this much more than at the joint.
constexpr float MAX_WINDOW_GAIN = 30;

int crossover_length(const FftDescriptor& descriptor, int power) {
    if (power == 0 || power == 2)
        return 0;
    if (power == WINDOW_POWER_FLAT_TOP)
        return descriptor.size / 8;
    if (power == WINDOW_POWER_GAUSSIAN)
        return descriptor.size / 16;

    // The search walks from the joint towards index 0. With size 1024 and 768 shared points the
    // joint is 384; if the gain limit is first met at index 100, the reach of 284 is cut to 3 *
    // 256 / 4 = 192.
    const int joint = descriptor.interleave_points / 2;
    int edge = joint;
    while (edge > 0 && descriptor.window[edge] < MAX_WINDOW_GAIN * descriptor.window[joint])
        --edge;
    return std::min(joint - edge, 3 * descriptor.new_points / 4);
}

void make_crossover(FftDescriptor& descriptor) {
    const int points = descriptor.crossover_points;
    const int joint = (descriptor.size - descriptor.new_points) / 2;
    const auto window = [&](int index) {
        return descriptor.window[std::clamp(index, 0, descriptor.size / 2)];
    };
    descriptor.cos2win.resize(points);
    descriptor.sin2win.resize(points);
    for (int i = 0; i < points; ++i) {
        // The two fades add up to one at each i. With four points, rising runs from sin^2(pi / 16)
        // = 0.04 to sin^2(7 pi / 16) = 0.96.
        const double rising = std::pow(std::sin((2 * i + 1) * std::numbers::pi / (4 * points)), 2);
        descriptor.cos2win[i] = static_cast<float>((1 - rising) * window(joint + points / 2 - i));
        descriptor.sin2win[i] = static_cast<float>(rising * window(joint - points / 2 + i));
    }
}

} // namespace

float window_interleave_ratio(GenparmRow row) {
    return window_overlap(genparm[row]);
}

void make_fft_descriptor(FftDescriptor& descriptor, GenparmRow row) {
    const int power = genparm[row];
    // Half-overlapped sin^2 windows add up to one by themselves.
    const bool needs_undoing = power != 0 && (power != 2 || rx_mode == RX_MODE_TXTEST);
    descriptor.window.clear();
    if (needs_undoing)
        descriptor.window = make_window_float(WINDOW_RECIPROCAL, descriptor.size, power);
    descriptor.fft = Fft(descriptor.size);
    descriptor.crossover_points = crossover_length(descriptor, power);
    make_crossover(descriptor);
}

} // namespace nivora
