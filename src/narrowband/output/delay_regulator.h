#pragma once

#include <optional>

namespace nivora {

/// Keeps the receiver's delay constant although input and output run on different crystals.
/// It averages the delay over groups of samples, takes the first average as its target, and corrects
/// the resampling ratio for both the drift and the distance from that target.
class DelayRegulator {
public:
    /// Times are in seconds.
    explicit DelayRegulator(double now) : group_start_(now) {}

    /// How far `delay` is above the target; 0 while there is none.
    double error(double delay) const { return target_ ? delay - *target_ : 0; }
    /// Whether the delay is too far out to be pulled back without a restart.
    bool lost(double delay) const;

    /// Goes on after the chain has restarted: the target stays, but the delays measured before the restart
    /// belong to another chain and are forgotten.
    void resume(double now);
    /// Forgets the target too, for a chain that has to learn a new one. The count of losses stays.
    void start_over(double now) { *this = DelayRegulator(now, da_sync_errors_); }

    /// Counts a delay that has run away, and returns how often that has happened in this run.
    int count_sync_error() { return ++da_sync_errors_; }

    /// Takes one measurement and returns the factor by which the ratio is to change: mostly 1.
    double add(double delay, double now);

private:
    DelayRegulator(double now, int sync_errors) : group_start_(now), da_sync_errors_(sync_errors) {}

    double group_start_;
    double sum_ = 0;
    int count_ = 0;
    std::optional<double> target_;
    std::optional<double> previous_;
    int da_sync_errors_ = 0;
};

} // namespace nivora
