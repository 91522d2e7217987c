/*
 * Raises the rate by taking two hops of baseband to a spectrum and back through a transform that
 * may be longer. Each call uses what the last one left: the previous hop, its peak and the second
 * half of the previous output transform. Hops must therefore come in order, and one object can
 * serve only one signal.
 */
#include "transmitter/ssb/upsampler.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

/// The peak power that keys the transmitter: 40 dB below full output.
constexpr float VOICE_POWER = 1e-4f;

/// Flat over the passband, then down along a parabola within half a passband more.
std::vector<float> skirt_response(const SsbLayout& layout) {
    const int size = layout.mic_fftsize;
    std::vector<float> response(size, 1);
    if (layout.txout_fftsize == size)
        return response;
    const auto skirt_bins = static_cast<float>(std::max(1, layout.ssb_last_bin - layout.ssb_shift_bins));
    // Counts in microphone bins around the shift, so that `baseband_index` reaches each point of
    // the response once.
    for (int bin = layout.ssb_shift_bins - size / 2; bin < layout.ssb_shift_bins + size / 2; ++bin) {
        // The first bin beyond either edge still counts as 0. With a last bin of 55 and a skirt of
        // 25, bin 66 is 10 outside and gets 1 - 0.4 * 0.4 = 0.84; bin 81 gets 0.
        const int outside = std::max({0, layout.ssb_first_bin - 1 - bin, bin - layout.ssb_last_bin - 1});
        const float depth = static_cast<float>(outside) / skirt_bins;
        response[layout.baseband_index(bin)] = std::max(0.0f, 1 - depth * depth);
    }
    return response;
}

} // namespace

Upsampler::Upsampler(const SsbLayout& layout, SpeechTaps& taps)
    : taps_(taps), baseband_fft_(layout.mic_fftsize), output_fft_(layout.txout_fftsize),
      spproc_out_window_(speech_window(layout.mic_fftsize, SPEECH_OVERLAP_GAIN / layout.mic_fftsize)),
      response_(skirt_response(layout)), spproc_out_overlap_(layout.hop()), baseband_(layout.mic_fftsize),
      spproc_out_block_(layout.txout_fftsize), spproc_out_tail_(layout.txout_fftsize / 2) {}

SpeechBlock Upsampler::spproc_output_block(std::span<const Complex> resampled) {
    taps_.record(Tap::RESAMPLED_TIME, resampled);
    float block_peak = 0;
    for (const Complex sample : resampled)
        block_peak = std::max(block_peak, std::norm(sample));
    // The transform spans this hop and the one before, so the louder of them decides, and the key
    // holds for one hop after speech ends.
    const float peak = std::max(block_peak, spproc_prev_peak_);
    spproc_prev_peak_ = block_peak;

    // Interpolation can overshoot what the ALC has allowed.
    const float gain = 1 / std::sqrt(std::max(1.0f, peak));
    const std::size_t hop = resampled.size();
    for (std::size_t i = 0; i < hop; ++i) {
        // The old hop must be read before the new one replaces it. The new one is stored with its
        // gain but without the window, because the next call puts it under the window's other
        // half.
        baseband_[i] = spproc_out_window_[i] * spproc_out_overlap_[i];
        spproc_out_overlap_[i] = gain * resampled[i];
        baseband_[hop + i] = spproc_out_window_[hop + i] * spproc_out_overlap_[i];
    }
    baseband_fft_.inverse(baseband_);

    std::ranges::fill(spproc_out_block_, 0);
    // The upper half of a transform holds the negative frequencies, which must stay at the top
    // end. From 512 to 1024 points, 256 to 511 move to 768 to 1023, with zeros in between.
    const std::size_t negative = spproc_out_block_.size() - hop;
    for (std::size_t i = 0; i < hop; ++i) {
        spproc_out_block_[i] = response_[i] * baseband_[i];
        spproc_out_block_[negative + i] = response_[hop + i] * baseband_[hop + i];
    }
    taps_.record(Tap::OUTPUT_SPECTRUM, spproc_out_block_);
    output_fft_.forward(spproc_out_block_);

    const std::size_t frames = spproc_out_tail_.size();
    for (std::size_t i = 0; i < frames; ++i) {
        spproc_out_block_[i] += spproc_out_tail_[i];
        // The second half waits for the next call, and may replace the tail only after the old
        // tail has been added.
        spproc_out_tail_[i] = spproc_out_block_[frames + i];
    }
    const auto output = std::span(spproc_out_block_).first(frames);
    taps_.record(Tap::OUTPUT_TIME, output);
    return {output, peak < VOICE_POWER};
}

} // namespace nivora
