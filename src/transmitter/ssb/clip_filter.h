#pragma once

#include "transmitter/ssb/compressor.h"

namespace nivora {

/// Takes away what the clipper has spread outside the passband. Its output is one hop late.
class ClipFilter {
public:
    ClipFilter(const SsbLayout& layout, SpeechTaps& taps);

    /// The result holds until the next call.
    SpeechBlock process(SpeechBlock clipped);

private:
    void filter(std::span<const Complex> newer);

    SpeechTaps& taps_;
    Fft fft_;
    std::vector<float> spproc_clip_window_;
    std::vector<float> response_;

    std::vector<Complex> older_;
    bool older_silent_ = true;
    bool tail_silent_ = true;
    std::vector<Complex> work_;
    std::vector<Complex> tail_;
    std::vector<Complex> output_;
};

} // namespace nivora
