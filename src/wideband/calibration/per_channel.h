/*
 * Holds curves as one vector for each channel and converts them from and to the interleaved order,
 * in which all channels of a point stand together.
 */
#pragma once

#include <span>
#include <vector>

namespace nivora {

/// A curve for each channel, all of one length. The signal path keeps its channels side by side instead.
template <class Value>
using PerChannel = std::vector<std::vector<Value>>;

template <class Value>
PerChannel<Value> make_per_channel(std::size_t channels, std::size_t points) {
    return PerChannel<Value>(channels, std::vector<Value>(points));
}

template <class Value>
int points_of(const PerChannel<Value>& curves) {
    // Looks at the first channel alone, so there must be at least one.
    return static_cast<int>(curves.front().size());
}

template <class Value>
PerChannel<Value> separate_channels(std::span<const Value> interleaved, std::size_t channels) {
    auto curves = make_per_channel<Value>(channels, interleaved.size() / channels);
    // With two channels, values 0 and 2 go to the first curve and 1 and 3 to the second. The input
    // must hold a whole number of points, or the last index would pass the end of a curve.
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        curves[i % channels][i / channels] = interleaved[i];
    return curves;
}

template <class Value>
std::vector<Value> interleave_channels(const PerChannel<Value>& curves) {
    std::vector<Value> interleaved;
    for (int point = 0; point < points_of(curves); ++point)
        for (const auto& curve : curves)
            interleaved.push_back(curve[point]);
    return interleaved;
}

} // namespace nivora
