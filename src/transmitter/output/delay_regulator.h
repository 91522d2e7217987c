#pragma once

#include <optional>

namespace nivora {

/// The microphone and the output have crystals of their own. This trims the resampling ratio between them so
/// that the delay through the transmitter stays at its target.
class TxDelayRegulator {
public:
    struct Loop {
        float gain;        ///< the share of a full correction made at each step
        float error_share; ///< of the delay error, beside all of its growth
    };
    static constexpr Loop CW_LOOP{0.2f, 0.5f};
    static constexpr Loop SSB_LOOP{0.05f, 0.2f};

    /// `period_blocks` measurements are averaged for each step.
    TxDelayRegulator(Loop loop, double nominal_ratio, int period_blocks, double block_seconds);

    /// Without a target, the mean delay of the first period becomes the target.
    void restart(std::optional<double> target_seconds);

    /// One measurement for each output block.
    void measure(double delay_seconds);

    double ratio() const { return tx_resample_ratio_; }
    bool has_target() const { return tx_target_delay_.has_value(); }

private:
    Loop loop_;
    double nominal_ratio_;
    int tx_regulation_period_;
    double block_seconds_;

    double tx_resample_ratio_;
    std::optional<double> tx_target_delay_;
    double tx_delay_sum_ = 0;
    int tx_delay_count_ = 0;
    double tx_delay_error_ = 0;
};

} // namespace nivora
