#pragma once

#include "transmitter/ssb/compressor.h"

namespace nivora {

/// Raises the baseband to the output rate by padding its spectrum, and tells when there is speech to send.
/// Its output is one hop late, so `silent` turns false a block before the speech.
class Upsampler {
public:
    Upsampler(const SsbLayout& layout, SpeechTaps& taps);

    /// From one baseband hop to txout_fftsize / 2 frames, which hold until the next call.
    SpeechBlock spproc_output_block(std::span<const Complex> resampled);

private:
    SpeechTaps& taps_;
    Fft baseband_fft_;
    Fft output_fft_;
    std::vector<float> spproc_out_window_;
    std::vector<float> response_;

    float spproc_prev_peak_ = 0;
    std::vector<Complex> spproc_out_overlap_;
    std::vector<Complex> baseband_;
    std::vector<Complex> spproc_out_block_;
    std::vector<Complex> spproc_out_tail_;
};

} // namespace nivora
