#pragma once

#include "dsp/fft_descriptor.h"

#include <algorithm>

// Both mixers go back from overlapping spectra to one continuous signal. A transform gives new_points
// finished points, and leaves a tail behind them in the ring for the next transform to complete.
namespace nivora {

/// Where the parts of a transform lie.
struct Overlap {
    int first; ///< the point of the transform that is joined first
    int tail;  ///< points shared with the next transform
    bool adds; ///< sine-squared windows at half overlap need no more than adding up
};

inline Overlap overlap_of(const FftDescriptor& stream) {
    if (stream.crossover_points == 0 && stream.interleave_points == stream.new_points)
        return {0, stream.new_points, true};
    return {stream.interleave_points / 2 - stream.crossover_points / 2, stream.crossover_points, false};
}

/// `point(n)` is point n of the transform and `ring(k)` a reference to the k-th point of the output.
void join_transform(const FftDescriptor& stream, auto point, auto ring) {
    const auto [first, tail, adds] = overlap_of(stream);
    for (int k = 0; k < tail; ++k)
        ring(k) =
            adds ? ring(k) + point(k) : stream.cos2win[k] * ring(k) + stream.sin2win[k] * point(first + k);
    for (int k = tail; k < stream.new_points; ++k) {
        const int n = first + k;
        ring(k) = stream.window.empty() ? point(n) : stream.window[std::min(n, stream.size - n)] * point(n);
    }
    for (int k = stream.new_points; k < stream.new_points + tail; ++k)
        ring(k) = point(first + k);
}

} // namespace nivora
