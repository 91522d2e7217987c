/*
 * Finds how far a waterfall's zero must move by counting its levels in colour steps, over three
 * scale lengths with the visible one in the middle. Missing data is not counted, and with no data
 * at all the change is 0.
 */
#include "displays/waterfall/auto_level.h"

#include "core/screen/waterfall_store.h"

#include <algorithm>
#include <numeric>

namespace nivora {

float auto_level_change(std::span<const std::int16_t> levels, ColourScale scale) {
    constexpr int SCALE_STEPS = LAST_COLOUR_STEP + 1;
    constexpr int NOISE_FLOOR_STEP = 3;
    constexpr float DB_PER_LEVEL = 0.01F;

    // The histogram reaches one whole colour scale below and above the visible one.
    std::array<int, 3 * SCALE_STEPS> counts{};
    const int last = counts.size() - 1;
    for (const std::int16_t level : levels)
        if (level != WATERFALL_NO_DATA)
            ++counts[clamp_to_int(scale.step(level) + SCALE_STEPS, 0, last)];

    const int too_bright = counts[last];
    const int others = std::accumulate(counts.begin(), counts.end() - 1, 0);
    if (too_bright + others == 0)
        return 0;

    // The last bin collects everything too bright, so it is left out of the search for the
    // commonest step.
    const int commonest = std::max_element(counts.begin(), counts.end() - 1) - counts.begin();
    // Noise at visible step 10 gives 7 steps; with a gain of 0.1 that is a rise of 0.7 dB.
    const int steps = too_bright > 1.5 * others ? SCALE_STEPS
                      : commonest == 0          ? -SCALE_STEPS
                                                : commonest - SCALE_STEPS - NOISE_FLOOR_STEP;
    return steps * DB_PER_LEVEL / scale.gain;
}

} // namespace nivora
