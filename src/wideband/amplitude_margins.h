#pragma once

#include "core/base/shared.h"

#include <array>

// How near the 16-bit stages of the wideband chain have come to full scale. Each stage raises its own
// figures.
namespace nivora {

using ChannelPeaks = std::array<Shared<int>, 2>; ///< largest |I| or |Q| of each RF channel

struct SplitPeaks {
    ChannelPeaks weak;
    ChannelPeaks strong;
};

inline SplitPeaks timf2_peak;         ///< of the split spectrum that enters the back-transform
inline SplitPeaks timf2_blanker_peak; ///< of timf2 as it enters the blanker
inline ChannelPeaks fft2_peak;

inline void raise_peak(Shared<int>& peak, int value) {
    if (value > peak)
        peak = value;
}

inline void clear_amplitude_margins() {
    timf2_peak = {};
    timf2_blanker_peak = {};
    fft2_peak = {};
}

} // namespace nivora
