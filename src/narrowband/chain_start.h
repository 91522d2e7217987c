#pragma once

#include <cstdint>

// How the narrowband chain comes to play after a change. All on the narrowband thread.
namespace nivora {

/// In fast playback: whether the playback has moved on since the chain first started in it, in this run.
enum class ChainRestart { AT_THE_START, GOING_ON };

/// Rewinds the first mixer far enough into the stored spectra to fill the chain at once, empties
/// everything behind it, and sets chain_min_delay. The output is parked.
void restart_narrowband_chain(ChainRestart restart);

/// Takes baseband_state from BASEBAND_REFILLING to BASEBAND_RUNNING.
class OutputStart {
public:
    /// Goes on as far as the data allow. Call it after each step of the chain until the output runs.
    void advance();

    /// While the output waits for the next input block: the input's position when it began to wait.
    std::int64_t input_position() const { return input_position_; }

private:
    void trim(double excess);

    double trim_deadline_ = 0;
    std::int64_t input_position_ = 0;
};

} // namespace nivora
