#include "narrowband/output/audio_stage.h"

#include "core/base/saturate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace nivora {
namespace {

constexpr int MAX_UPSAMPLE_FACTOR = 32;
constexpr int LOWEST_RATE_TO_HALVE = 16000; // Hz
constexpr double LOWEST_RATIO_TO_HALVE = 5;

// Fractions of the rate of the points.
constexpr double LOWEST_CUTOFF = 0.011;
constexpr double HIGHEST_CUTOFF = 0.25;
constexpr double SMOOTHER_CUTOFF = 0.25;

/// A point this small would only toggle the last bit.
constexpr double MUTED_MAGNITUDE = 0.5;

} // namespace

int da_upsample_factor(int output_rate, double baseband_rate) {
    int factor = 1;
    while (factor < MAX_UPSAMPLE_FACTOR && output_rate > factor * LOWEST_RATE_TO_HALVE &&
           output_rate > factor * LOWEST_RATIO_TO_HALVE * baseband_rate)
        factor *= 2;
    return factor;
}

Limiter::Limiter(double ceiling, double exponent)
    : ceiling_(ceiling), expander_k_(exponent / ceiling),
      expander_scale_(exponent > 0 ? ceiling / std::expm1(exponent) : 0) {}

void Limiter::apply(AudioPoint& point) const {
    const double magnitude = std::sqrt(std::max(std::norm(point[0]), std::norm(point[1])));
    double shaped = std::min(magnitude, ceiling_);
    if (expander_k_ > 0)
        shaped = std::expm1(shaped * expander_k_) * expander_scale_;
    const double gain = magnitude > MUTED_MAGNITUDE ? shaped / magnitude : 0;
    for (auto& signal : point)
        signal *= gain;
}

AudioStage::AudioStage(const AudioLayout& format)
    : format_(format), signals_(format.routing == AudioRouting::TWO_SIGNALS ? 2 : 1) {
    for (Path& path : paths_)
        path.smoother = Butterworth<3>(SMOOTHER_CUTOFF / format.frames_per_point);
}

void AudioStage::set_lowpass(double hz) {
    if (std::exchange(lowpass_hz_, hz) == hz)
        return;
    const double cutoff = hz * format_.frames_per_point / format_.rate;
    lowpass_on_ = cutoff <= HIGHEST_CUTOFF;
    for (Path& path : paths_)
        path.lowpass = Butterworth<5>(std::clamp(cutoff, LOWEST_CUTOFF, HIGHEST_CUTOFF));
}

void AudioStage::set_bfo(double hz) {
    bfo_step_ = std::polar(1.0, 2 * std::numbers::pi * hz / format_.rate);
    bfo_phasor_ /= std::abs(bfo_phasor_);
}

void AudioStage::lowpass(AudioPoint& point) {
    if (lowpass_on_)
        for (int signal = 0; signal < signals_; ++signal)
            point[signal] = paths_[signal].lowpass(point[signal]);
}

void AudioStage::make_frames(const AudioPoint& point, std::span<std::uint8_t> frames) {
    const double ceiling = max_amplitude(format_.sample_bytes);
    const double ramp_step = 1.0 / format_.frames_per_point;
    for (int frame = 0; frame < format_.frames_per_point; ++frame) {
        AudioPoint smoothed;
        for (int signal = 0; signal < signals_; ++signal) {
            Path& path = paths_[signal];
            smoothed[signal] =
                path.smoother(path.previous + frame * ramp_step * (point[signal] - path.previous));
        }
        std::array<double, 2> values = route(smoothed);
        for (double& value : values) {
            value = std::clamp(value, -ceiling, ceiling);
            peak_ = std::max(peak_, std::abs(value));
        }
        store(&frames[frame * format_.frame_bytes()], values);
    }
    for (int signal = 0; signal < signals_; ++signal)
        paths_[signal].previous = point[signal];
}

void AudioStage::make_sidetone(Sidetone& sidetone, std::span<std::uint8_t> frames) const {
    const double thousandth = format_.sample_bytes == 1 ? 0.126 : 32.766;
    for (int frame = 0; frame < format_.frames_per_point; ++frame) {
        const double value = thousandth * sidetone.next();
        store(&frames[frame * format_.frame_bytes()], {value, value});
    }
}

float AudioStage::take_peak() {
    return static_cast<float>(std::exchange(peak_, 0));
}

std::array<double, 2> AudioStage::route(const AudioPoint& smoothed) {
    const std::complex<double> bfo = bfo_phasor_ *= bfo_step_;
    const std::complex<double> audio = smoothed[0] * bfo;
    switch (format_.routing) {
    case AudioRouting::SAME: return {audio.imag(), audio.imag()};
    case AudioRouting::INVERTED: return {audio.imag(), -audio.imag()};
    case AudioRouting::QUADRATURE: return {audio.imag(), -audio.real()};
    case AudioRouting::STEREO: return {smoothed[0].real(), smoothed[0].imag()};
    case AudioRouting::TWO_SIGNALS: return {audio.imag(), (smoothed[1] * bfo).imag()};
    }
    return {};
}

void AudioStage::store(std::uint8_t* frame, std::array<double, 2> values) const {
    for (int channel = 0; channel < format_.channels; ++channel) {
        const int sample = saturate<std::int16_t>(values[channel]);
        if (format_.sample_bytes == 1) {
            *frame++ = static_cast<std::uint8_t>(sample + 128);
        } else {
            *frame++ = static_cast<std::uint8_t>(sample);
            *frame++ = static_cast<std::uint8_t>(sample >> 8);
        }
    }
}

} // namespace nivora
