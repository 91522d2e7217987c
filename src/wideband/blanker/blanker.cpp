/*
 * Runs the noise blanker behind the writer of timf2. A pass from next_pass goes to run, which
 * subtracts pulses, blanks what is still too strong, adds the result to the statistics and moves
 * on. The noise level found there sets the automatic limits for later passes.
 */
#include "wideband/blanker/blanker.h"

#include "core/base/saturate.h"
#include "wideband/blanker/dumb_blanker.h"

namespace nivora {
namespace {

constexpr int UNCALIBRATED_REACH = 48;
constexpr int SECOND_LOOK = 17; // points before the clever blanker's stop that the next pass sees again
constexpr float MIN_WEAK_FRACTION = 0.1F;

constexpr int round_down_to_4(int point) {
    return point & ~3;
}

} // namespace

Blanker::Blanker(Timf2Ring ring, const Setup& setup, std::optional<ImpulseShape> shape)
    : ring_(ring), shortest_pass_(std::max(setup.shortest_pass, 1)),
      statistics_(ring.channels(), setup.transforms_per_second) {
    if (shape)
        clever_.emplace(ring, std::move(*shape));
}

int Blanker::blanker_reach() const {
    return clever_ ? clever_->shape().reach() : UNCALIBRATED_REACH;
}

std::optional<BlankerPass> Blanker::next_pass(int write_point) const {
    // The reach is held back so that a pulse near the end can be judged whole: 200 points ahead
    // with a reach of 48 leave 151, rounded to 148. The mask rounds negative values down too, so
    // they fail the test below.
    const int length = round_down_to_4(ring_.wrap(write_point - blanker_pos_) - blanker_reach() - 1);
    if (length < shortest_pass_)
        return std::nullopt;
    return BlankerPass{blanker_pos_, blanker_pos_ + length};
}

Blanker::Outcome Blanker::run(BlankerPass pass, HiresGraphParams& settings, WeakPath weak_path) {
    const auto noise = static_cast<float>(report().noise_level);
    BlankerPass done = pass;
    int pulses = 0;
    int blanked = 0;

    if (clever_ && settings.mode_clever != BLANKER_OFF) {
        const auto limit = static_cast<float>(settings.limit_clever);
        const CleverBlanker::Result result = clever_->run(pass, {limit, noise, weak_path.gain}, strongest_);
        pulses = result.pulses;
        // A stop at 1148 gives 1131, rounded to 1128, so the next pass sees the last 20 points
        // again. Blanking and statistics cover only the shortened pass, which keeps those points
        // from being counted twice.
        done.end = std::max(round_down_to_4(result.stop - SECOND_LOOK), pass.start);
    }
    if (settings.mode_dumb != BLANKER_OFF) {
        const DumbLevels levels{static_cast<float>(settings.limit_dumb),
                                noise * static_cast<float>(ring_.channels()), half_width() + 1};
        blanked = blank_strong_points(ring_, done, levels, pulses == 0 ? &strongest_ : nullptr);
    }
    if (pulses == 0 && blanked == 0 && settings.timf2_display != 0)
        look_for_strongest(done);

    statistics_.add_pass(ring_, done, pulses, blanked);
    move_on(done.end - done.start);

    if (!statistics_.due())
        return Outcome::NOTHING_NEW;
    if (weak_path.fraction < MIN_WEAK_FRACTION)
        return Outcome::WEAK_PATH_STARVED;
    statistics_.update(weak_path.fraction, settings.mode_dumb == BLANKER_AUTO);
    set_automatic_limits(settings);
    return Outcome::NEW_REPORT;
}

void Blanker::look_for_strongest(BlankerPass pass) {
    for (int point = pass.start + 4; point <= pass.end; point += 4)
        if (ring_.power(point) > strongest_.power / 3)
            strongest_.consider(ring_, point);
}

// Without a clever blanker the pulse width given to the dumb one is 1, whose integer half is 0, so
// nothing before a pass changes and its points settle at once.
void Blanker::move_on(int points) {
    // A template reaches back from its peak, and the dumb blanker from its run.
    const int look_back = clever_ ? blanker_reach() : 0;
    unsettled_ = std::min(unsettled_ + points, look_back);
    blanker_pos_ = ring_.wrap(blanker_pos_ + points);
}

void Blanker::set_automatic_limits(HiresGraphParams& settings) const {
    const double level = report().noise_level;
    if (settings.mode_dumb == BLANKER_AUTO)
        settings.limit_dumb = saturate(level * settings.factor_dumb);
    if (settings.mode_clever == BLANKER_AUTO)
        settings.limit_clever = saturate(level * settings.factor_clever);
}

} // namespace nivora
