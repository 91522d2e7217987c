#pragma once

#include "transmitter/ssb/compressor.h"

namespace nivora {

/// Brings the peaks that filtering has restored back to 1. It holds the signal for two hops, so the gain can
/// fall gently before a peak as well as recover gently after it.
class Alc {
public:
    static constexpr int LOOK_AHEAD_HOPS = 2;

    Alc(const SsbLayout& layout, const SsbParameters& parameters, SpeechTaps& taps);

    /// The result holds until the next call.
    std::span<const Complex> process(SpeechBlock filtered);

private:
    void spproc_alc_level(SpeechBlock filtered);
    void spproc_alc_apply();

    SpeechTaps& taps_;
    int hop_;
    float spproc_alc_decay_;
    float spproc_peak_state_ = 0;

    // The hop that leaves next, then the look-ahead.
    std::vector<Complex> held_;
    std::vector<float> spproc_envelope_; ///< the power that each sample is to be divided by, where above 1
    std::vector<float> factor_;
};

} // namespace nivora
