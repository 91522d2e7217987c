#pragma once

#include "narrowband/baseband/sample_block.h"

#include <span>
#include <vector>

namespace nivora {

/// A linear-phase filter, kept as its centre tap and those on one side.
class SymmetricFir {
public:
    SymmetricFir() = default;

    /// Designs by the window method. `response` is the gain at 0, 1, 2 ... cycles in the window's length.
    /// Outer taps below `threshold` times the centre one are dropped; the rest add up to `sum`.
    SymmetricFir(std::span<const float> response, std::span<const float> window, float threshold, float sum);

    /// Samples that the filter needs on either side.
    int reach() const { return static_cast<int>(taps_.size()) - 1; }

    /// `sample(n)` is the signal n samples after the one that is being filtered.
    auto operator()(auto sample) const {
        auto sum = taps_[0] * sample(0);
        for (int n = 1; n <= reach(); ++n)
            sum += taps_[n] * (sample(n) + sample(-n));
        return sum;
    }

    /// Filters a block of a ring, late by reach() samples so that nothing newer than the block is needed.
    /// The result holds until the next call.
    std::span<const float> filter_block(std::span<const float> ring, SampleBlock block);

private:
    std::vector<float> taps_{1};
    std::vector<float> input_;
    std::vector<float> output_;
};

/// A low-pass of at most `size` taps, a power of two, with unit gain. `cutoff` is a fraction of the rate.
SymmetricFir make_fir_lowpass(int size, double cutoff);

} // namespace nivora
