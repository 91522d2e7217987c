/*
 * Limits the envelope of the filtered speech by dividing each sample by the root of a power
 * envelope. Each call to process() moves the held signal on by one hop, extends the envelope with
 * the new hop, and then scales and returns the oldest hop. The samples and their envelope are
 * shifted together, so an index means the same moment in both.
 */
#include "transmitter/ssb/alc.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

/// A sample is taken for rounding noise when it and both its neighbours are weaker than this.
constexpr float NOISE_POWER = 1e-6f;

} // namespace

// The decay applies to power, once per sample: input_speed 12000 and alc_time 10 give exp(-1/60),
// about 0.983. A time of 0 gives no hold at all and avoids the division.
Alc::Alc(const SsbLayout& layout, const SsbParameters& parameters, SpeechTaps& taps)
    : taps_(taps), hop_(layout.hop()),
      spproc_alc_decay_(parameters.alc_time > 0
                            ? static_cast<float>(std::exp(-2000.0 / layout.input_speed / parameters.alc_time))
                            : 0),
      held_((LOOK_AHEAD_HOPS + 1) * hop_), spproc_envelope_(held_.size()), factor_(hop_) {}

std::span<const Complex> Alc::process(SpeechBlock filtered) {
    std::shift_left(held_.begin(), held_.end(), hop_);
    std::shift_left(spproc_envelope_.begin(), spproc_envelope_.end(), hop_);
    spproc_alc_level(filtered);
    spproc_alc_apply();

    const auto output = std::span(held_).first(hop_);
    taps_.record(Tap::ALC_FACTOR, factor_);
    taps_.record(Tap::ALC_TIME, output);
    return output;
}

void Alc::spproc_alc_level(SpeechBlock filtered) {
    const int newest = LOOK_AHEAD_HOPS * hop_;
    // Forgets the old peak, so that speech after a pause is not held down by what came before it.
    if (filtered.silent)
        spproc_peak_state_ = 0;
    for (int i = 0; i < hop_; ++i) {
        held_[newest + i] = filtered.samples[i];
        spproc_peak_state_ = std::max(std::norm(filtered.samples[i]), spproc_alc_decay_ * spproc_peak_state_);
        spproc_envelope_[newest + i] = spproc_peak_state_;
    }

    // Backwards in time; twice as steeply through the hops held, so as to have died away within them.
    float ahead = 0;
    for (int i = newest + hop_ - 1; i >= 0; --i) {
        ahead *= i >= newest ? spproc_alc_decay_ : spproc_alc_decay_ * spproc_alc_decay_;
        // Among the older hops, an envelope that is already high enough ends the pass, as an
        // earlier call has shaped all that lies before it. The newest hop must be gone through
        // completely, since it has only its forward decay so far.
        if (i < newest && ahead <= spproc_envelope_[i])
            break;
        ahead = spproc_envelope_[i] = std::max(ahead, spproc_envelope_[i]);
    }
}

void Alc::spproc_alc_apply() {
    const auto is_noise = [this](int i) { return std::norm(held_[i]) < NOISE_POWER; };
    for (int i = 0; i < hop_; ++i) {
        // Power 4 gives a factor of 0.5; an envelope below 1 gives 1, so weak signals are never
        // raised.
        factor_[i] = 1 / std::sqrt(std::max(1.0f, spproc_envelope_[i]));
        held_[i] *= factor_[i];
        // Sample i + 1 is not yet scaled, and for the last i it lies in the look-ahead. The first
        // sample stands in for its own missing predecessor.
        if (is_noise(std::max(i - 1, 0)) && is_noise(i) && is_noise(i + 1))
            held_[i] = 0;
    }
}

} // namespace nivora
