/*
 * Counts, fills and ages the bins of the strong-signal mask. apply_hold works on the current
 * values with the hold counters and the mask last saved by remember.
 */
#include "wideband/mask/bin_mask.h"

#include "core/base/saturate.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr float MAX_FACTOR_GROWTH = 1.15F; // per update
constexpr int MAX_HOLD = 255;

} // namespace

int BinMask::count_strong(MaskRange range) const {
    int count = 0;
    for (int bin = range.first; bin <= range.last; ++bin)
        count += !is_weak(bin);
    return count;
}

float BinMask::smallest_factor(MaskRange range) const {
    float smallest = 0;
    for (int bin = range.first; bin <= range.last; ++bin)
        if (is_attenuated(bin) && (smallest == 0 || values_[bin] < smallest))
            smallest = values_[bin];
    return smallest;
}

void BinMask::fill(MaskRange range, float value) {
    for (int bin = range.first; bin <= range.last; ++bin)
        values_[bin] = value;
}

void BinMask::apply_hold(int updates) {
    for (int bin = 0, end = size(); bin < end; ++bin) {
        if (is_weak(bin)) {
            // A bin with a hold of 3 that comes in weak at each call is marked twice and stays
            // weak the third time.
            if (hold_[bin] > 0 && --hold_[bin] > 0)
                values_[bin] = MARKED;
            continue;
        }
        hold(bin, updates);
        // After 0.2 the factor may rise to 0.23 at most. A bin remembered as weak or marked gives
        // no positive ceiling and so no limit.
        if (const float ceiling = MAX_FACTOR_GROWTH * previous_[bin]; ceiling > 0 && ceiling < 1)
            values_[bin] = std::min(values_[bin], ceiling);
    }
}

int hold_updates(float seconds, float interval) {
    return clamp_to_int(1 + seconds / interval, 1, MAX_HOLD);
}

} // namespace nivora
