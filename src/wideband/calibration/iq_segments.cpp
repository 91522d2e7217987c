/*
 * Converts a correction between one point a bin and a short form in the time domain. Compacting
 * works on each channel by itself: the ends are blended, the curve is transformed, and the points
 * nearest time zero are kept under a taper. Interpolating puts those points back at both ends of a
 * zeroed array and transforms forwards, so the number of bins may differ from before.
 */
#include "wideband/calibration/iq_segments.h"

#include "dsp/fft/fft.h"
#include "wideband/calibration/per_channel.h"

#include <algorithm>
#include <numbers>

namespace nivora {
namespace {

/// The transform takes the two ends of the band for neighbours, so they are made to meet.
void cross_fade_ends(std::span<Complex> curve, int length) {
    // The outermost pair meets at its mean and the change fades inwards. For ends of 2 and 4 and a
    // length of 4, the first pair becomes 3 and 3, the fourth 2.25 and 3.75.
    for (int i = 0; i < length; ++i) {
        Complex& low = curve[i];
        Complex& high = curve[curve.size() - 1 - i];
        const Complex shift =
            (high - low) * (static_cast<float>(length - i) / static_cast<float>(2 * length));
        low += shift;
        high -= shift;
    }
}

std::vector<Complex> compact_channel(std::vector<Complex> curve, int segments) {
    const int bins = static_cast<int>(curve.size());
    const auto mirror = [&](int i) -> Complex& { return curve[bins - 1 - i]; };
    // Dividing by the number of bins here leaves the compact form independent of it, so the way
    // back needs no scaling.
    for (Complex& value : curve)
        value /= static_cast<float>(bins);
    cross_fade_ends(curve, bins / segments);
    Fft(bins).inverse(curve);

    Complex outer_mean;
    for (int i = 3 * segments / 2; i < 2 * segments; ++i)
        outer_mean += (curve[i] + mirror(i)) / static_cast<float>(segments);
    for (int i = 0; i < 4 * segments; ++i)
        curve[i] -= outer_mean;

    for (int i = 0; i < segments; ++i) {
        // Falls from 1 at i = 0 through one half at i = segments / 2 to nearly 0, so that the cut
        // below makes no step.
        const auto taper = static_cast<float>(std::pow(std::cos(i * std::numbers::pi / 2 / segments), 2));
        curve[segments + i] *= taper;
        mirror(segments + i) *= taper;
    }
    curve.erase(curve.begin() + 2 * segments, curve.end() - 2 * segments);
    return curve;
}

} // namespace

std::vector<Complex> iqcal_compact_segments(std::span<const Complex> per_bin, int segments, int channels) {
    PerChannel<Complex> curves = separate_channels(per_bin, channels);
    for (auto& curve : curves)
        curve = compact_channel(std::move(curve), segments);
    return interleave_channels(curves);
}

void iqcal_interpolate_segments(std::span<const Complex> compact, int channels, std::span<Complex> per_bin) {
    // The output is cleared before the copy, so the two spans must not overlap. If it is the
    // shorter one, the points farthest from time zero are dropped.
    const std::size_t half = std::min(compact.size(), per_bin.size()) / 2;
    std::ranges::fill(per_bin, Complex());
    std::ranges::copy(compact.first(half), per_bin.begin());
    std::ranges::copy(compact.last(half), per_bin.last(half).begin());
    Fft(static_cast<int>(per_bin.size()) / channels).forward(per_bin, channels);
}

} // namespace nivora
