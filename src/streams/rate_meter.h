#pragma once

#include "core/base/shared.h"
#include "core/params/run_state.h"

namespace nivora {

/// Measures an input's true sampling speed against the computer's clock, into measured_ad_speed.
/// The figure first appears after five seconds and improves for as long as the statistics are not reset.
class RateMeter {
public:
    /// Takes the block size and rate from snd[RXAD].
    RateMeter();

    /// Call it once for each input block.
    void count_block();

private:
    RequestWatch reset_{timing_reset_count};
    int block_frames_;
    int blocks_per_period_;
    int blocks_into_period_ = 0;
    int periods_ = 0;
    double start_time_ = 0;
};

} // namespace nivora
