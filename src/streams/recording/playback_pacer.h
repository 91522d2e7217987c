#pragma once

namespace nivora {

/// Tells when the next block of a recording is due. Times are seconds on any steady clock.
class PlaybackPacer {
public:
    PlaybackPacer(double blocks_per_second, double now) : rate_(blocks_per_second), start_(now) {}

    void count_block() { ++blocks_; }

    /// The first few blocks go out at once, to fill the chain.
    bool is_pacing() const { return blocks_ > UNPACED_BLOCKS; }

    double next_block_due() const { return start_ + (blocks_ - LEAD_BLOCKS) / rate_; }

    /// Blocks a second, when asked just as a block is due.
    double measured_rate(double now) const { return (blocks_ - LEAD_BLOCKS / 2) / (now - start_); }

    /// Declares the blocks so far on time, so that pacing takes over from fast playback without a jump.
    void catch_up(double now) { start_ = now - (blocks_ - 0.4) / rate_; }

private:
    static constexpr int UNPACED_BLOCKS = 5;
    static constexpr double LEAD_BLOCKS = 1.5;

    double rate_;
    double start_;
    double blocks_ = 0;
};

} // namespace nivora
