/*
 * Averages the delay over a period of blocks and then corrects the resampling ratio once, from the
 * growth of the error and a share of the error itself.
 */
#include "transmitter/output/delay_regulator.h"

#include <algorithm>

namespace nivora {
namespace {

/// No sound card is further off than this, so a stalled output cannot run the ratio down to nothing.
constexpr double LARGEST_TRIM = 0.02;

} // namespace

TxDelayRegulator::TxDelayRegulator(Loop loop, double nominal_ratio, int period_blocks, double block_seconds)
    : loop_(loop), nominal_ratio_(nominal_ratio), tx_regulation_period_(std::max(1, period_blocks)),
      block_seconds_(block_seconds), tx_resample_ratio_(nominal_ratio) {}

void TxDelayRegulator::restart(std::optional<double> target_seconds) {
    tx_target_delay_ = target_seconds;
    tx_delay_sum_ = 0;
    tx_delay_count_ = 0;
    tx_delay_error_ = 0;
}

void TxDelayRegulator::measure(double delay_seconds) {
    tx_delay_sum_ += delay_seconds;
    if (++tx_delay_count_ < tx_regulation_period_)
        return;
    const double mean_delay = tx_delay_sum_ / tx_delay_count_;
    if (!tx_target_delay_)
        return restart(mean_delay);

    const double error = mean_delay - *tx_target_delay_;
    const double excess = (error - tx_delay_error_) + loop_.error_share * error;
    // Dividing by the length of the period turns seconds into a relative change: with CW_LOOP, an
    // excess of 2 ms over 1 s lowers the ratio by 0.0004 of itself.
    const double trimmed =
        tx_resample_ratio_ * (1 - loop_.gain * excess / (tx_delay_count_ * block_seconds_));
    tx_resample_ratio_ =
        std::clamp(trimmed, nominal_ratio_ * (1 - LARGEST_TRIM), nominal_ratio_ * (1 + LARGEST_TRIM));
    // This clears the last error, so the new one is stored afterwards.
    restart(tx_target_delay_);
    tx_delay_error_ = error;
}

} // namespace nivora
