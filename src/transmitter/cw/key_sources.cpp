#include "transmitter/cw/key_sources.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

// A mean change of one part in 33 of full scale (in 65 for 32 bits) is the threshold.
constexpr float LEVEL_PER_16_BIT_STEP = 0.001f;
constexpr float LEVEL_PER_32_BIT_STEP = 3.051851e-8f;

constexpr float PULSE_LEVEL = 10;

} // namespace

float ToneDetector::level(std::span<const float> samples) {
    // 32-bit groups join on to the group before. 16-bit groups stand alone, and with one channel every
    // sample is compared with the first.
    if (!wide_samples_)
        std::copy_n(samples.begin(), channels_, previous_frame_.begin());
    const bool successive = wide_samples_ || channels_ == 2;
    float change = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float& reference = previous_frame_[i % channels_];
        change += std::abs(samples[i] - reference);
        if (successive)
            reference = samples[i];
    }
    const auto frames = static_cast<float>(samples.size() / channels_);
    return change / frames * (wide_samples_ ? LEVEL_PER_32_BIT_STEP : LEVEL_PER_16_BIT_STEP);
}

float RadarPattern::next(int interval_steps, int pulse_steps) {
    if (radar_pattern_pos_ < 0)
        radar_pattern_pos_ = std::max(0, interval_steps - pulse_steps);
    const float level = radar_pattern_pos_ < pulse_steps ? PULSE_LEVEL : 0;
    if (++radar_pattern_pos_ >= interval_steps)
        radar_pattern_pos_ = 0;
    return level;
}

} // namespace nivora
