#pragma once

#include "narrowband/baseband/sample_block.h"

#include <algorithm>
#include <array>
#include <span>

namespace nivora {

/// The peak power around each sample, decaying both forwards and backwards in time. The audio is
/// played later than it is received, so the AGC can turn down before a burst arrives.
///
/// It follows one or two `parts`, interleaved in its rings. A power source is called as power(index, part).
struct PeakEnvelope {
    std::span<float> held;     ///< the forward peak
    std::span<float> envelope; ///< a quarter of the larger peak: half the amplitude, the Morse threshold
    int parts = 1;
    float decay = 0; ///< for each sample

    void hold_forwards(SampleBlock block, auto power) const {
        for (int part = 0; part < parts; ++part) {
            float peak = held[block.at(-1) * parts + part];
            for (int n = 0; n < block.count; ++n) {
                peak = std::max(power(block.at(n), part), peak * decay);
                held[block.at(n) * parts + part] = peak;
            }
        }
    }

    /// Writes the envelope from the newest sample back, into the older ones as far as the forward peak
    /// stays the larger, but not beyond `settled_index`. Returns the samples that were written.
    SampleBlock look_back(SampleBlock block, int settled_index, auto power) const {
        std::array<float, 2> peaks{};
        for (int n = block.count - 1;; --n) {
            const int index = block.at(n);
            bool caught_up = false;
            for (int part = 0; part < parts; ++part) {
                const float forward = held[index * parts + part];
                peaks[part] = std::max(power(index, part), peaks[part] * decay);
                envelope[index * parts + part] = 0.25F * std::max(forward, peaks[part]);
                caught_up |= peaks[part] >= forward;
            }
            if ((n <= 0 && index == settled_index) || (n < -1 && caught_up))
                return {index, block.count - n, block.mask};
        }
    }
};

} // namespace nivora
