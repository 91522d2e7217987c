#pragma once

#include "dsp/fft/fft.h"
#include "transmitter/ssb/speech_taps.h"
#include "transmitter/ssb/ssb_layout.h"

namespace nivora {

/// One hop of the baseband. Later stages skip their transforms for a silent one.
struct SpeechBlock {
    std::span<const Complex> samples;
    bool silent;
};

/// Mutes the noise between words, holds the level with an AGC that sees a block ahead, and clips the
/// envelope.
class Compressor {
public:
    Compressor(const SsbLayout& layout, const SsbParameters& parameters, SpeechTaps& taps);

    /// `spectrum` is overwritten. The result holds until the next call.
    SpeechBlock process(std::span<Complex> spectrum);

private:
    struct Kept {
        int bins = 0;
        float power = 0;
    };
    Kept spproc_fmute(std::span<Complex> spectrum) const;
    void overlap_add(std::span<const Complex> time);
    float peak_power_ahead() const;
    void reduce_gain(float factor);
    int clip();

    SsbLayout layout_;
    SpeechTaps& taps_;
    Fft fft_;
    std::vector<float> rise_; ///< the first half of the microphone's window, with a peak of 1

    float spproc_mic_gain_;
    float spproc_rf1_gain_;
    float spproc_f_level_;
    float spproc_t_threshold_;
    float spproc_agc_decay_;

    float spproc_agc_gain_ = 1;
    float spproc_block_sign_ = 1;
    std::vector<Complex> completed_;
    std::vector<Complex> tail_;
};

} // namespace nivora
