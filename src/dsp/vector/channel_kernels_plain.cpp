/*
 * Regroups complex values between points and channel planes in scalar loops, for any positive
 * number of channels, and folds two-channel points into a windowed sum. The first two functions
 * undo each other.
 */
#include "dsp/vector/channel_kernels.h"

namespace nivora::plain {

void separate_channels(std::span<const Complex> points, int channels, std::span<Complex> planes) {
    // With 3 channels and a length of 4, channel 1 of point 2 moves from index 7 to index 6.
    const std::size_t length = points.size() / channels;
    for (int channel = 0; channel < channels; ++channel)
        for (std::size_t i = 0; i < length; ++i)
            planes[channel * length + i] = points[i * channels + channel];
}

void join_channels(std::span<const Complex> planes, int channels, std::span<Complex> points) {
    const std::size_t length = points.size() / channels;
    for (int channel = 0; channel < channels; ++channel)
        for (std::size_t i = 0; i < length; ++i)
            points[i * channels + channel] = planes[channel * length + i];
}

void add_channels(std::span<const Complex> points, std::span<const float> window, std::span<Complex> out) {
    // Halving the size rounds down, so an odd value at the end is left out.
    for (std::size_t i = 0; i < points.size() / 2; ++i)
        out[i] = window[i] * (points[2 * i] + points[2 * i + 1]);
}

} // namespace nivora::plain
