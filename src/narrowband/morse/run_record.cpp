/*
 * Thresholds the signal into signed run lengths and keeps a boundary between final and provisional
 * samples. Each update writes on from that boundary, then walks back run by run to a long enough
 * pause and puts the boundary there.
 */
#include "narrowband/morse/run_record.h"

#include "core/base/saturate.h"

#include <algorithm>
#include <cstdlib>

namespace nivora {

namespace {

constexpr int LONGEST_RUN = 32767;
constexpr float CHARACTER_PAUSE_DOTS = 2.5F;

} // namespace

void RunRecord::update(const KeyingSignal& signal, SamplePos settled, int least_pause) {
    int run = (*this)[cw_runs_ptr - 1];
    for (SamplePos position = cw_runs_ptr; position < settled; ++position) {
        const bool down = ring_at(signal.power, position) > ring_at(signal.threshold, position);
        // A change of key lands on the near limit of the clamp: after +5, a key-up sample gives 4,
        // clamped to -1.
        run = down ? std::clamp(run + 1, 1, LONGEST_RUN) : std::clamp(run - 1, -LONGEST_RUN, -1);
        ring_at(ring_, position) = static_cast<std::int16_t>(run);
    }
    SamplePos pause_end = settled - 1;
    // At 10 samples a dot the least pause is 25, so a gap of 10 is stepped over and one of 30
    // stops the walk.
    while (pause_end > cw_region_start && (*this)[pause_end] > -least_pause)
        pause_end = previous_run(pause_end);
    cw_runs_ptr = std::max(pause_end, cw_region_start);
}

void RunRecord::update_cw_runs(const KeyingSignal& signal, SamplePos settled, float cwbit_pts) {
    update(signal, settled, clamp_to_int(CHARACTER_PAUSE_DOTS * cwbit_pts, 1, LONGEST_RUN));
}

void RunRecord::update_cw_runs_to_key(const KeyingSignal& signal, SamplePos settled) {
    update(signal, settled, 1);
}

SamplePos RunRecord::previous_run(SamplePos position) const {
    // In a run beyond the cap one step may stay inside it: sample 40000 holds 32767 and leads to
    // sample 7233, whose own count leads out. The least step of 1 keeps a zero entry from halting
    // a walk.
    return position - std::max(std::abs((*this)[position]), 1);
}

SamplePos RunRecord::skip_run(SamplePos position, bool down) const {
    while (position < cw_runs_ptr && ((*this)[position] > 0) == down)
        ++position;
    return position;
}

} // namespace nivora
