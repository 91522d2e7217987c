#include "wideband/mask/strong_runs.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr float STEEP_SKIRT = 0.3F;    // power ratio of neighbouring bins
constexpr float LEVEL_HYSTERESIS = 10; // power ratio by which a signal must change to get a new factor
constexpr float TAPER_EXPONENT = 0.9F; // each bin of a flank brings the factor this much nearer to 1
constexpr float MAX_WEAK_PATH_GAIN = 2;

struct StrongRun {
    MaskRange bins;
    float peak;
};

/// The run that begins at `start`, with its steep skirts and at least one bin above it.
StrongRun find_run(std::span<const float> power, int start, float threshold, MaskRange usable) {
    StrongRun run{{start, start + 1}, power[start]};
    auto& [first, last] = run.bins;
    for (; last < usable.last && power[last] > threshold; ++last)
        run.peak = std::max(run.peak, power[last]);
    while (first > usable.first && power[first - 1] < STEEP_SKIRT * power[first])
        --first;
    while (last < usable.last - 1 && power[last + 1] < STEEP_SKIRT * power[last])
        ++last;
    return run;
}

/// Every change of factor modulates the signal, so the old one stays while it roughly fits.
float steady_factor(float old_factor, float wanted) {
    const float change = (old_factor * old_factor) / (wanted * wanted);
    return change > 1 / LEVEL_HYSTERESIS && change < LEVEL_HYSTERESIS ? old_factor : wanted;
}

/// Lets `factor` rise towards 1 from `edge` outwards in `direction`, as far as `room` goes or until a deeper
/// attenuation is met. Returns the last bin reached.
int taper(BinMask& mask, int edge, int direction, float factor, MaskRange room, MaskRange spared) {
    for (int bin = edge + direction; room.contains(bin); bin += direction) {
        factor = std::pow(factor, TAPER_EXPONENT);
        if (mask.is_attenuated(bin) && mask[bin] <= factor)
            break;
        if (!spared.contains(bin))
            mask[bin] = factor;
        edge = bin;
    }
    return edge;
}

float gain_for(float total, float weak) {
    return weak > 0 && total <= MAX_WEAK_PATH_GAIN * weak ? total / weak : 0;
}

} // namespace

void attenuate_strong_runs(BinMask& mask, std::span<const float> power, float threshold, MaskRange usable,
                           MaskRange spared) {
    for (int bin = usable.first; bin <= usable.last - 2; ++bin) {
        if (!(power[bin] > threshold)) {
            if (!spared.contains(bin))
                mask[bin] = BinMask::WEAK;
            continue;
        }
        const auto [run, peak] = find_run(power, bin, threshold, usable);
        const float factor = steady_factor(mask.smallest_factor(run), std::sqrt(threshold / peak));
        if (!run.overlaps(spared))
            mask.fill(run, factor);

        const int flank = (run.last - run.first) / 4 + 1;
        const MaskRange room{std::max(run.first - flank, usable.first + 1),
                             std::min(run.last + flank, usable.last - 2)};
        taper(mask, run.first, -1, factor, room, spared);
        bin = taper(mask, run.last, +1, factor, room, spared);
    }
}

void unify_listening_region(BinMask& mask, MaskRange region, const ListeningRule& rule) {
    if (rule.always_strong) {
        mask.fill(region, BinMask::MARKED);
        return;
    }
    if (mask.count_strong(region) == 0)
        return;

    const float deepest = mask.smallest_factor(region);
    const float factor = deepest > 0 ? deepest : 1;
    if (rule.never_attenuate)
        mask.fill(region, BinMask::MARKED);
    else
        mask.fill(region, factor * rule.headroom > 1 ? BinMask::WEAK : factor);
}

float weak_path_gain(const BinMask& mask, MaskRange bins, std::span<const float> desired,
                     float total_energy) {
    float weak_energy = total_energy;
    for (int bin = bins.first; bin <= bins.last; ++bin)
        if (!mask.is_weak(bin))
            weak_energy -= desired[bin] * desired[bin];
    return gain_for(total_energy, weak_energy);
}

float weak_path_gain(const BinMask& mask, MaskRange bins) {
    return gain_for(static_cast<float>(bins.size()),
                    static_cast<float>(bins.size() - mask.count_strong(bins)));
}

} // namespace nivora
