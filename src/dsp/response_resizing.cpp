/*
 * Changes the length of filter responses whose complex channels are interleaved, one channel at a
 * time. Each channel is copied out to double precision, treated as a ring with time zero at index
 * 0, and rounded to float when put back. Growing opens a gap where the tails met, while shrinking
 * drops the points farthest from time zero. A separate resampler averages or interpolates plain
 * floats.
 */
#include "dsp/response_resizing.h"

#include "core/threads/kill.h"
#include "dsp/fft/fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace nivora {
namespace {

constexpr int ERR_RESPONSE_TOO_SHORT = 1161;

using Points = std::vector<ComplexDouble>;

Points take_channel(std::span<const Complex> values, int channel, int channels) {
    Points points(values.size() / channels);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = values[i * channels + channel];
    return points;
}

void put_channel(const Points& points, std::span<Complex> values, int channel, int channels) {
    for (std::size_t i = 0; i < points.size(); ++i)
        values[i * channels + channel] = Complex(points[i]);
}

/// An impulse response is a ring whose two tails meet opposite time zero. This opens a gap between them and
/// lets each tail fade out across the place where they met.
Points stretch(const Points& source, int size) {
    const int count = static_cast<int>(source.size());
    const int half = count / 2;
    Points ring(size);
    std::copy_n(source.begin(), half, ring.begin());
    std::copy_n(source.end() - half, half, ring.end() - half);

    for (int distance = 0; distance < half; ++distance) {
        // The angle starts at pi / 4, a weight of one half, and reaches zero at a tenth of count:
        // with 100 source points, distances 0 to 9 are blended.
        const double angle = std::numbers::pi * (0.25 - 2.5 * distance / count);
        if (angle <= 0)
            break;
        const double other = std::pow(std::sin(angle), 2);
        const ComplexDouble late = ring[half - 1 - distance];
        const ComplexDouble early = ring[size - half + distance];
        ring[half + distance] = other * early;
        ring[size - half - 1 - distance] = other * late;
        ring[half - 1 - distance] = (1 - other) * late + other * early;
        ring[size - half + distance] = other * late + (1 - other) * early;
    }
    return ring;
}

/// Keeps the points nearest time zero. The step where the tails now meet becomes a slope around the ring.
Points cut(const Points& source, int size) {
    const int half = size / 2;
    Points ring(size);
    std::copy_n(source.begin(), half, ring.begin());
    std::copy_n(source.end() - half, half, ring.end() - half);

    // Both ends are read before the loop changes them. The line subtracted runs backwards through
    // time zero: with size 8 the indices go 3, 2, 1, 0, 7, 6, 5, 4, and the last point ends at
    // zero, up to rounding.
    const ComplexDouble late_end = ring[half - 1];
    const ComplexDouble slope = (ring[half] - late_end) / static_cast<double>(size);
    for (int steps = 1; steps <= size; ++steps)
        ring[(half - steps + size) % size] -= late_end + slope * static_cast<double>(steps);
    return ring;
}

} // namespace

void transform_filtercorr_double(std::span<Complex> response, int channels) {
    const DoubleFft fft(static_cast<int>(response.size()) / channels);
    for (int channel = 0; channel < channels; ++channel) {
        Points points = take_channel(response, channel, channels);
        fft.inverse(points);
        put_channel(points, response, channel, channels);
    }
}

std::vector<Complex> resize_filtercorr(std::span<const Complex> impulse_response, int channels, int size,
                                       Domain result) {
    std::vector<Complex> resized(std::size_t(size) * channels);
    // If nvrerr returns, the caller gets a buffer of the asked size filled with zeros.
    if (std::ssize(impulse_response) < MIN_RESPONSE_POINTS * channels) {
        nvrerr(ERR_RESPONSE_TOO_SHORT);
        return resized;
    }
    const DoubleFft fft(size);
    for (int channel = 0; channel < channels; ++channel) {
        const Points source = take_channel(impulse_response, channel, channels);
        // A response already of the asked size goes through cut too, and has its end step sloped
        // out.
        Points ring = std::ssize(source) < size ? stretch(source, size) : cut(source, size);
        if (result == Domain::FREQUENCY)
            fft.forward(ring);
        put_channel(ring, resized, channel, channels);
    }
    return resized;
}

// Neither span may be empty, as each branch divides by one of the sizes. In both directions out[0]
// stays zero.
void resample_floats(std::span<const float> in, std::span<float> out) {
    std::ranges::fill(out, 0.0F);
    if (in.size() >= out.size()) {
        const std::size_t factor = in.size() / out.size();
        for (std::size_t k = 1; k < out.size(); ++k) {
            // Blocks centre on k * factor: from 16 values to 4, out[1] averages in[2] to in[5].
            const auto block = in.subspan(k * factor - factor / 2, factor);
            out[k] = static_cast<float>(std::accumulate(block.begin(), block.end(), 0.0) / double(factor));
        }
        return;
    }
    const std::size_t factor = out.size() / in.size();
    const auto at = [&](std::size_t index) { return index < in.size() ? in[index] : 0.0F; };
    for (std::size_t k = 1; k < in.size() * factor; ++k) {
        // From 4 values to 16, out[3] is in[1] and out[5] lies halfway between in[1] and in[2].
        // Input past the end counts as zero, so the tail ramps down.
        const std::size_t below = (k + 1) / factor;
        out[k] = std::lerp(at(below), at(below + 1), float((k + 1) % factor) / float(factor));
    }
}

} // namespace nivora
