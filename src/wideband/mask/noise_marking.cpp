/*
 * Estimates the noise level of a power spectrum and marks the bins that rise above a given level.
 * find_noise_level reduces the spectrum to one floor per block and averages the floors that are
 * neither crowded nor, on request, on a filter's flank. mark_signals goes through the mask once
 * from the bottom, marking each run of strong bins with the skirts on both sides.
 */
#include "wideband/mask/noise_marking.h"

#include "wideband/mask/mean.h"

#include <algorithm>
#include <array>
#include <limits>

namespace nivora {
namespace {

constexpr float FLANK_LEVEL = 0.05F; // of the noise; a quieter block is on the flank of a filter
constexpr double SILENCE = 0.0001;
constexpr float SKIRT_SLOPE = 2; // power ratio per bin that still belongs to a signal

/// The mean of the three smallest powers.
float block_floor(std::span<const float> power) {
    std::array<float, 3> smallest;
    smallest.fill(std::numeric_limits<float>::infinity());
    for (float value : power) {
        // The three stay sorted, smallest first, and a displaced value moves on to the next place.
        // Powers 4, 9, 2, 7 leave 2, 4 and 7.
        for (float& kept : smallest) {
            const float larger = std::max(kept, value);
            kept = std::min(kept, value);
            value = larger;
        }
    }
    return (smallest[0] + smallest[1] + smallest[2]) / 3;
}

std::vector<float> block_floors(std::span<const float> power, MaskRange bins, int block_width) {
    std::vector<float> floors;
    for (int first = bins.first; first <= bins.last;) {
        // Blocks end at multiples of block_width, so the outer ones may be short: bins 10 to 40 at
        // width 16 give 10-15, 16-31 and 32-40.
        const int end = std::min((first / block_width + 1) * block_width, bins.last + 1);
        // With fewer than three bins an infinity would remain in the mean.
        if (end - first >= 3)
            floors.push_back(block_floor(power.subspan(first, end - first)));
        first = end;
    }
    return floors;
}

std::span<const float> without_flanks(std::span<const float> floors, float level) {
    while (!floors.empty() && floors.front() < level)
        floors = floors.subspan(1);
    while (!floors.empty() && floors.back() < level)
        floors = floors.first(floors.size() - 1);
    return floors;
}

/// Marks outwards from `bin` for as long as the power falls steeply. Returns the last bin marked.
int mark_skirt(BinMask& mask, std::span<const float> power, int bin, int direction, MaskRange usable) {
    const auto falls = [&](int distance, float ratio) {
        const int outer = bin + distance * direction;
        return usable.contains(outer) && power[bin] > ratio * power[outer];
    };
    // The second test lets the skirt run on past a single bin that does not fall, if the power two
    // bins out is below a quarter.
    while (falls(1, SKIRT_SLOPE) || falls(2, SKIRT_SLOPE * SKIRT_SLOPE))
        mask.mark(bin += direction);
    return bin;
}

} // namespace

MaskRange passband_blocks(const MaskLayout& layout) {
    const int width = layout.block_width;
    // Widens the passband to whole blocks: 10 to 40 at width 16 becomes 0 to 47.
    return {layout.passband.first / width * width, (layout.passband.last / width + 1) * width - 1};
}

std::optional<float> find_noise_level(std::span<const float> power, const MaskLayout& layout,
                                      const NoiseSearch& search) {
    const MaskRange bins = search.passband_only ? layout.passband : passband_blocks(layout);
    const std::vector<float> floors = block_floors(power, bins, layout.block_width);
    const float bias = minimum_bias(search.transforms);

    // A block far above the rest is full of signals.
    Mean all;
    for (const float floor : floors)
        all.add(floor);
    // At 10 transforms the bias is 1.2, so a floor must stay below 2.4 times the mean to count.
    const float crowded = 2 * bias * all.value();

    Mean quiet = Mean().add_below(floors, crowded);
    if (search.skip_flanks)
        quiet = Mean().add_below(without_flanks(floors, FLANK_LEVEL * quiet.value()), crowded);
    if (quiet.count == 0)
        return std::nullopt;
    // The minimum sum keeps the level above zero when the input is silent.
    return static_cast<float>(std::max(quiet.sum, SILENCE) / quiet.count) * bias;
}

void mark_signals(BinMask& mask, std::span<const float> power, float level, MaskRange usable,
                  float low_end_slope) {
    int bin = 0;
    // The bins below the usable range, and bins 0 and 1 in any case, are marked whatever their
    // power.
    while (bin < std::max(usable.first, 2) || (bin < usable.last && power[bin] > level))
        mask.mark(bin++);
    while (bin < usable.last && power[bin] > low_end_slope * power[bin + 1])
        mask.mark(++bin);

    for (; bin < usable.last; ++bin) {
        if (!(power[bin] > level))
            continue;
        mask.mark(bin);
        mark_skirt(mask, power, bin, -1, usable);
        while (bin < usable.last && power[bin + 1] > level)
            mask.mark(++bin);
        // Resuming from the last bin of the skirt keeps the scan from taking that skirt for a new
        // signal.
        bin = mark_skirt(mask, power, bin, +1, usable);
    }
}

} // namespace nivora
