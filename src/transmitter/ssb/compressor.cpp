/*
 * Turns one microphone spectrum into one hop of levelled, clipped baseband per call. Weak bins are
 * muted, the rest is transformed to time and overlap-added, and the AGC gain is cut if a peak
 * above 1 is found in the finished hop or in the tail that the next call will complete. The RF
 * gain and the clipper then work on the finished hop alone. Gain, block sign and tail carry over
 * from call to call, so blocks must come in order and without gaps.
 */
#include "transmitter/ssb/compressor.h"

#include "dsp/windows.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr float LOWEST_AGC_GAIN = 0.1f;

float amplitude_from_db(int db) {
    return std::pow(10.0f, static_cast<float>(db) / 20);
}

} // namespace

// amplitude_from_db() with twice the dB value gives a power: a mic_f_threshold of 90 becomes 0.1.
// The time threshold uses spproc_rf1_gain_, which therefore has to stay declared before it. An AGC
// time of 0 gives a decay of 0, and the gain then starts each block at 1.
Compressor::Compressor(const SsbLayout& layout, const SsbParameters& parameters, SpeechTaps& taps)
    : layout_(layout), taps_(taps), fft_(layout.mic_fftsize),
      rise_(make_window_float(WINDOW_REAL_HALF, layout.hop(), 2)),
      spproc_mic_gain_(amplitude_from_db(parameters.mic_gain) / 8),
      spproc_rf1_gain_(amplitude_from_db(parameters.rf1_gain)),
      spproc_f_level_(amplitude_from_db(2 * (parameters.mic_f_threshold - 100))),
      spproc_t_threshold_(amplitude_from_db(parameters.mic_t_threshold) * spproc_rf1_gain_ * 1e-6f),
      spproc_agc_decay_(
          parameters.mic_agc_time > 0
              ? static_cast<float>(std::exp(-100 / (parameters.mic_agc_time * layout.ssb_bin_hz)))
              : 0),
      completed_(layout.hop()), tail_(layout.hop()) {
    const float peak = rise_.back();
    for (float& weight : rise_)
        weight /= peak;
}

SpeechBlock Compressor::process(std::span<Complex> spectrum) {
    // The gain creeps back towards 1: with a decay of 0.9, 0.5 becomes 0.55. The floor is applied
    // before that step, so one very loud block cannot keep the gain down for long.
    spproc_agc_gain_ = std::lerp(1.0f, std::max(spproc_agc_gain_, LOWEST_AGC_GAIN), spproc_agc_decay_);
    // A shift by an odd number of bins turns the phase half a turn from one transform to the next.
    if (layout_.ssb_shift_bins % 2 != 0)
        spproc_block_sign_ = -spproc_block_sign_;

    taps_.record(Tap::MIC_SPECTRUM, spectrum);
    const Kept kept = spproc_fmute(spectrum);
    taps_.record(Tap::MUTED_SPECTRUM, spectrum);
    // With no bin kept the spectrum is all zeros, given that the bins outside the passband came in
    // as zeros, and its transform would be zeros too.
    if (kept.bins > 0)
        fft_.forward(spectrum);
    taps_.record(Tap::MUTED_TIME, spectrum);

    overlap_add(spectrum);
    // A peak power of 4 calls for half the amplitude.
    if (const float peak = peak_power_ahead(); peak > 1)
        reduce_gain(1 / std::sqrt(peak));
    taps_.record(Tap::AGC_TIME, completed_);
    const int sounding = clip();
    taps_.record(Tap::CLIPPED_TIME, completed_);

    taps_.kept_bins = kept.bins;
    taps_.agc_gain = spproc_agc_gain_;
    taps_.silent = kept.bins == 0 || 5 * kept.power > static_cast<float>(sounding);
    return {completed_, taps_.silent};
}

Compressor::Kept Compressor::spproc_fmute(std::span<Complex> spectrum) const {
    const float threshold = spproc_agc_gain_ * spproc_agc_gain_ * spproc_f_level_;
    Kept kept;
    for (int bin = layout_.ssb_first_bin; bin <= layout_.ssb_last_bin; ++bin) {
        Complex& value = spectrum[layout_.baseband_index(bin)];
        if (const float power = std::norm(value); power > threshold) {
            ++kept.bins;
            kept.power += power;
        } else {
            value = 0;
        }
    }
    return kept;
}

// The old tail already carries the gain of its own call, so a change of gain between calls is
// blended by the overlap of the windows.
void Compressor::overlap_add(std::span<const Complex> time) {
    const float gain = spproc_block_sign_ * spproc_agc_gain_ * spproc_mic_gain_;
    const int hop = layout_.hop();
    for (int i = 0; i < hop; ++i) {
        completed_[i] = tail_[i] + gain * time[i];
        tail_[i] = gain * time[hop + i];
    }
}

/// With the window undone, the tail tells what the next block will bring. Its far end is too faint for that.
float Compressor::peak_power_ahead() const {
    const int hop = layout_.hop();
    float peak = 0;
    for (const Complex sample : completed_)
        peak = std::max(peak, std::norm(sample));
    // The tail fades as the window rose, so `rise_` is read backwards. With a hop of 100, i stops
    // at 89, where the weight is rise_[12]; dividing by the smaller ones would mostly magnify
    // errors.
    for (int i = 0; i < 9 * hop / 10; ++i)
        peak = std::max(peak, std::norm(tail_[i] / rise_[std::min(hop, hop - i + 1)]));
    return peak;
}

/// The new gain is reached smoothly, by the middle of the completed block.
void Compressor::reduce_gain(float factor) {
    const int hop = layout_.hop();
    for (int i = 0; i < hop; ++i) {
        // With a hop of 100, the full factor holds from sample 50 onwards. The tail below takes it
        // at once, since it is not heard until the next hop, and the stored gain follows so that
        // the next block fits the tail.
        completed_[i] *= std::lerp(1.0f, factor, rise_[std::min(hop, 2 * i)]);
        tail_[i] *= factor;
    }
    spproc_agc_gain_ *= factor;
}

/// Returns the number of samples that were not muted.
int Compressor::clip() {
    int sounding = 0;
    for (Complex& sample : completed_) {
        sample *= spproc_rf1_gain_;
        const float power = std::norm(sample);
        // Both parts are divided alike, so the clipper limits the amplitude and keeps the phase.
        if (power > 1)
            sample /= std::sqrt(power);
        // The limited power is what counts here, so a threshold above 1 mutes all samples.
        if (std::min(power, 1.0f) < spproc_t_threshold_)
            sample = 0;
        else
            ++sounding;
    }
    return sounding;
}

} // namespace nivora
