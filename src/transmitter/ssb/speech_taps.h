#pragma once

#include "dsp/complex.h"

#include <array>
#include <vector>

namespace nivora {

/// The places where the set-up screen looks into the speech processor, in the order of the signal.
enum class Tap {
    MIC_SPECTRUM,
    MUTED_SPECTRUM,
    MUTED_TIME,
    AGC_TIME,
    CLIPPED_TIME,
    CLIPPED_SPECTRUM,
    FILTERED_SPECTRUM,
    FILTERED_TIME,
    ALC_FACTOR,
    ALC_TIME,
    RESAMPLED_TIME,
    OUTPUT_SPECTRUM,
    OUTPUT_TIME,
    COUNT
};

/// The latest block at each tap. Nothing is kept until somebody watches.
class SpeechTaps {
public:
    void watch() { watched_ = true; }

    template <class Values>
    void record(Tap tap, const Values& values) {
        if (watched_)
            blocks_[static_cast<int>(tap)].assign(values.begin(), values.end());
    }

    std::span<const Complex> at(Tap tap) const { return blocks_[static_cast<int>(tap)]; }

    int kept_bins = 0;  ///< by the frequency-domain mute
    bool silent = true; ///< the block that left the clipper
    float agc_gain = 1;

private:
    bool watched_ = false;
    std::array<std::vector<Complex>, static_cast<int>(Tap::COUNT)> blocks_;
};

} // namespace nivora
