#pragma once

#include "narrowband/output/delay_regulator.h"

#include <cstdint>
#include <optional>

namespace nivora {

/// Watches the sound card's clock while the output plays: measures its rate, and tells how the
/// resampling ratio must change for the receiver's delay to stay as it is.
class OutputClock {
public:
    /// The regulator lives for the whole run, so that the chain's restarts keep the target delay.
    explicit OutputClock(DelayRegulator& regulator);

    /// Call it often, with the bytes that the device has taken so far. Returns a factor for the ratio.
    /// When the delay has run away, it asks for a restart of the chain.
    double review(std::int64_t bytes_taken);

private:
    struct Mark {
        double time;
        std::int64_t bytes_played;
    };

    void measure_rate(Mark mark);
    double sample_delay(double now);

    DelayRegulator& regulator_;
    double next_review_;
    double last_sample_;
    std::optional<Mark> first_mark_;
    int seen_timing_resets_;
};

} // namespace nivora
