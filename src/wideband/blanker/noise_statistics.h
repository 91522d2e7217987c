#pragma once

#include "wideband/blanker/pass.h"

#include <array>

namespace nivora {

/// What the blanker has found over its last few passes.
struct BlankerReport {
    std::array<float, 2> channel_noise{}; ///< power per point
    int noise_level = 0;                  ///< of the channels together; the automatic limits follow it
    float pulse_percent = 0;              ///< pulses removed per hundred points
    float blank_percent = 0;              ///< points silenced
};

/// Measures the noise that the blanker leaves behind.
class NoiseStatistics {
public:
    /// `transforms_per_second` back-transforms feed the blanker.
    NoiseStatistics(int channels, int transforms_per_second);

    void add_pass(const Timf2Ring& ring, BlankerPass pass, int pulses, int blanked);

    /// Enough passes have been added for an update.
    bool due() const { return passes_ >= blanker_stat_passes_; }

    /// Makes a new report of them. Only `weak_fraction` of the spectrum has contributed its noise.
    /// `steers_dumb_limit`: the level must rise when the dumb blanker takes too much.
    void update(float weak_fraction, bool steers_dumb_limit);

    const BlankerReport& report() const { return report_; }

private:
    double steered_level(double measured) const;

    int channels_;
    int blanker_avg_len_;
    int blanker_stat_passes_;
    BlankerReport report_;

    int passes_ = 0;
    std::array<double, 2> noise_sum_{};
    double last_pass_noise_ = 0;
    std::int64_t pulses_ = 0;
    std::int64_t blanked_ = 0;
    std::int64_t points_ = 0;
};

} // namespace nivora
