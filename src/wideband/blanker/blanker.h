#pragma once

#include "core/params/hg.h"
#include "wideband/blanker/clever_blanker.h"
#include "wideband/blanker/noise_statistics.h"

#include <utility>

namespace nivora {

/// The noise blanker as a stage: follows the writer of timf2 in passes, runs the clever blanker and then the
/// dumb one over each, and keeps their automatic limits above the noise.
class Blanker {
public:
    struct Setup {
        int shortest_pass; ///< points
        int transforms_per_second;
    };
    /// The state of the strong-signal mask.
    struct WeakPath {
        float fraction = 1; ///< of the bins
        float gain = 1;     ///< that makes up for the others
    };
    enum class Outcome {
        NOTHING_NEW,
        NEW_REPORT,
        WEAK_PATH_STARVED, ///< too few bins are left to judge the noise by; the limits stand still
    };

    /// Without a pulse shape there is no clever blanker.
    Blanker(Timf2Ring ring, const Setup& setup, std::optional<ImpulseShape> shape);

    /// The pass that is due now that timf2 is written up to `write_point`, if any.
    std::optional<BlankerPass> next_pass(int write_point) const;

    /// Cleans that pass. Limits in automatic mode are written back into `settings`.
    Outcome run(BlankerPass pass, HiresGraphParams& settings, WeakPath weak_path);

    /// No later pass will change a point before this one.
    int settled_point() const { return ring_.wrap(blanker_pos_ - unsettled_); }

    const BlankerReport& report() const { return statistics_.report(); }
    /// The strongest point since the last call.
    StrongestPoint take_strongest() { return std::exchange(strongest_, {}); }

private:
    int half_width() const { return clever_ ? clever_->shape().half_width() : 0; }
    int blanker_reach() const;
    void look_for_strongest(BlankerPass pass);
    void move_on(int points);
    void set_automatic_limits(HiresGraphParams& settings) const;

    Timf2Ring ring_;
    int shortest_pass_;
    std::optional<CleverBlanker> clever_;
    NoiseStatistics statistics_;
    StrongestPoint strongest_;
    int blanker_pos_ = 0; ///< the start of the next pass
    int unsettled_ = 0;   ///< points before it that the next pass may still change
};

} // namespace nivora
