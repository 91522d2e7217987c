#pragma once

#include <array>
#include <span>

// What fills the key ring: one level for each group of microphone frames.
namespace nivora {

/// A level above this is a key that is down.
inline constexpr float KEY_THRESHOLD = 1;

/// Measures a keying tone by how much the samples change, which leaves out DC and hum.
class ToneDetector {
public:
    ToneDetector(int channels, bool wide_samples) : channels_(channels), wide_samples_(wide_samples) {}

    /// `samples` is one group of frames, the channels interleaved.
    float level(std::span<const float> samples);

private:
    int channels_;
    bool wide_samples_;
    std::array<float, 2> previous_frame_{};
};

/// Radar pulses in step with the microphone's clock. The first comes after a pulse length of silence.
class RadarPattern {
public:
    float next(int interval_steps, int pulse_steps);

private:
    int radar_pattern_pos_ = -1;
};

} // namespace nivora
