/*
 * Finds narrow signals in second-FFT power and marks the first-FFT bins that hold them. Each of
 * the three refine functions estimates a noise power, turns it into a limit with the rule's
 * signal_to_noise, and marks and holds the bins that exceed it. They work on a scaled copy of the
 * spectrum, while the mask is both read and changed: attenuated bins divide the spectrum for one
 * method, and earlier marks steer the smoothing and releasing in another. Nothing is kept here
 * between calls; what lasts is in the mask.
 */
#include "wideband/mask/refinement.h"

#include "wideband/mask/mean.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

namespace nivora {
namespace {

constexpr float UNLIMITED = std::numeric_limits<float>::infinity();

void mark_and_hold(BinMask& mask, MaskRange bins, int hold) {
    mask.fill(bins, BinMask::MARKED);
    for (int bin = bins.first; bin <= bins.last; ++bin)
        mask.hold(bin, hold);
}

/// Returns the span from the first to the last bin that it marked.
std::optional<MaskRange> mark_above(BinMask& mask, std::span<const float> power, MaskRange bins, float level,
                                    int hold) {
    // The span also covers quiet bins between two signals: with only bins 10 and 14 above the
    // level it is 10 to 14, though 11 to 13 are not touched.
    std::optional<MaskRange> marked;
    for (int bin = bins.first; bin <= bins.last; ++bin) {
        if (power[bin] > level) {
            mark_and_hold(mask, {bin, bin}, hold);
            marked = MaskRange{marked ? marked->first : bin, bin};
        }
    }
    return marked;
}

// Takes a copy because nth_element reorders the values. Of 8 values it picks index 3, the fourth
// smallest; at least two are needed, as a single one would give index -1.
float lower_median(std::vector<float> values) {
    const auto middle = values.begin() + std::ssize(values) / 2 - 1;
    std::ranges::nth_element(values, middle);
    return *middle;
}

// Quiet stretches

struct QuietStretch {
    MaskRange bins;
    // Power per first-FFT bin on the scale of coarse_power(); the two parts of a split stretch
    // share one level.
    float level;
};

/// The mean of the quietest quarter or more.
std::optional<float> quiet_level(std::span<const float> power, MaskRange bins, int transforms) {
    // The caller's clipping to the passband can leave a range with last below first, which ends
    // here.
    if (bins.size() <= 0)
        return std::nullopt;
    power = power.subspan(bins.first, bins.size());
    float limit = 2 * minimum_bias(transforms) * std::ranges::min(power);
    Mean quiet = Mean().add_below(power, limit);
    // A smallest power of zero makes the limit zero, and tripling would never raise it, so an
    // empty first pass has to leave before the loop.
    if (quiet.count == 0)
        return std::nullopt;
    // The limit triples until a quarter of the bins count, 10 of 40 for example. Below four bins
    // the quotient is 0 and the first pass is enough.
    while (quiet.count < bins.size() / 4)
        quiet.add_below(power, limit *= 3);
    return quiet.value();
}

// Each level is added with the width of its stretch, so that a remnant of a few bins does not
// weigh as much as a wide stretch.
float mean_level(std::span<const QuietStretch> stretches) {
    Mean mean;
    for (const auto& [bins, level] : stretches)
        mean.add(level, bins.size());
    return mean.value();
}

/// A stretch that is quiet only by its own standard is one wide signal.
void mark_loud_stretches(BinMask& mask, std::vector<QuietStretch>& stretches, const RefinementRule& rule) {
    // The mean includes the loud stretches themselves. Nine stretches of level 1 and one of 31,
    // equally wide, have the mean 4; with a signal_to_noise of 4 the limit is 16 and the last one
    // is marked.
    const float limit = rule.signal_to_noise * mean_level(stretches);
    // partition returns the tail that fails the test and does not keep the order of the stretches.
    // That tail lies inside the vector, so it is marked before it is erased.
    const auto loud =
        std::ranges::partition(stretches, [&](const auto& each) { return each.level <= limit; });
    for (const QuietStretch& stretch : loud)
        mark_and_hold(mask, stretch.bins, rule.hold);
    stretches.erase(loud.begin(), loud.end());
}

/// The next run of bins from `bin` on that holds no attenuated signal.
MaskRange next_stretch(const BinMask& mask, int bin, int end) {
    while (bin < end && mask.is_attenuated(bin))
        ++bin;
    // If no bin is left this is the single bin `end`, which the caller discards as too short and
    // which also ends its loop. `end` itself is never examined otherwise.
    MaskRange stretch{bin, bin};
    while (stretch.last + 1 < end && !mask.is_attenuated(stretch.last + 1))
        ++stretch.last;
    return stretch;
}

// Block statistics

/// The typical smallest power of a block, outliers left out.
std::optional<float> typical_block_minimum(std::span<const float> power, int block_width) {
    constexpr float DROPOUT = 0.001F;  // of the block's mean; such a bin does not count
    constexpr float MAX_SPREAD = 2000; // largest / smallest in a block of mere noise

    std::vector<float> minima;
    Mean of_even_blocks;
    for (std::size_t first = 0; first < power.size(); first += block_width) {
        // The width must divide the size of `power`, or the last subspan would reach past the end.
        const auto block = power.subspan(first, block_width);
        const float dropout =
            DROPOUT * std::reduce(block.begin(), block.end()) / static_cast<float>(block_width);
        int counted = 0;
        float smallest = UNLIMITED;
        for (const float value : block) {
            // Strictly above, so bins of zero power never count and a silent block is skipped
            // below.
            if (value > dropout) {
                ++counted;
                smallest = std::min(smallest, value);
            }
        }
        if (counted < 2)
            continue;
        minima.push_back(smallest);
        // A block with a smallest power of 1 and a peak of 2500 holds a signal and has no say in
        // the reference, though its minimum can still be averaged if it lies close enough to that
        // reference.
        if (std::ranges::max(block) < MAX_SPREAD * smallest)
            of_even_blocks.add(smallest);
    }
    // Minima from 0.03 to 30 times the reference are averaged; fewer than three of them are too
    // few to call typical.
    const Mean typical =
        Mean().add_between(minima, 0.03F * of_even_blocks.value(), 30 * of_even_blocks.value());
    return typical.count >= 3 ? std::optional(typical.value()) : std::nullopt;
}

// Works in two passes: the typical minimum sets a ceiling of five times its value, then the bins
// under it are averaged block by block. With a minimum of 0.2 only bins below 1 count, and a block
// filled by a signal has fewer than three of those and drops out.
std::optional<float> block_noise_level(std::span<const float> power, int block_width) {
    const std::optional<float> minimum = typical_block_minimum(power, block_width);
    if (!minimum)
        return std::nullopt;

    std::vector<float> levels;
    for (std::size_t first = 0; first < power.size(); first += block_width)
        if (const Mean quiet = Mean().add_below(power.subspan(first, block_width), 5 * *minimum);
            quiet.count >= 3)
            levels.push_back(quiet.value());

    const float rough = Mean().add_between(levels, 0, UNLIMITED).value();
    // The rough mean takes in stray blocks, so a second mean keeps only levels from a tenth to ten
    // times of it.
    const Mean typical = Mean().add_between(levels, 0.1F * rough, 10 * rough);
    return typical.count >= 3 ? std::optional(typical.value()) : std::nullopt;
}

/// Keeps a marked region from growing by a bin at every update on the leakage of its own signal.
void flatten_next_to_marks(const BinMask& mask, std::span<float> power, MaskRange bins) {
    // Beside a strong bin, a weak neighbour of power 8 followed by a bin of 2 is lowered to 2.
    // This reads two bins to either side, so `bins` has to stay that far from the ends of `power`.
    for (int bin = bins.first; bin <= bins.last; ++bin)
        for (const int side : {-1, +1})
            if (!mask.is_weak(bin) && mask.is_weak(bin + side))
                power[bin + side] = std::min(power[bin + side], power[bin + 2 * side]);
}

// Acts only when more than a quarter of the range is strong, over 100 of 400 bins for example.
// Only marked bins are released; attenuated ones keep their factor.
void unmark_if_crowded(BinMask& mask, std::span<const float> power, MaskRange bins, float level) {
    if (mask.count_strong(bins) <= bins.size() / 4)
        return;
    for (int bin = bins.first; bin <= bins.last; ++bin)
        if (mask.is_marked(bin) && power[bin] < level)
            mask.release(bin);
}

} // namespace

std::vector<float> FineSpectrum::coarse_power() const {
    const int points = points_per_bin();
    std::vector<float> coarse(bin_scale.size());
    for (std::size_t bin = 0; bin < coarse.size(); ++bin) {
        const auto fine = power.subspan(bin * points, points);
        // Four fine bins of 1, 1, 1 and 5 with a scale of 2 give 8 * 2 / 4 = 4.
        coarse[bin] = std::reduce(fine.begin(), fine.end()) * bin_scale[bin] / static_cast<float>(points);
    }
    return coarse;
}

void refine_by_median(BinMask& mask, const FineSpectrum& spectrum, const MaskLayout& layout,
                      const RefinementRule& rule) {
    constexpr float FLANK_LEVEL = 0.02F; // of the median
    constexpr int LOW_EDGE_BINS = 5;
    constexpr int HIGH_EDGE_BINS = 6;

    const int points = spectrum.points_per_bin();
    std::vector<float> fine(spectrum.power.begin(), spectrum.power.end());
    std::vector<float> peaks(mask.size());
    // One pass scales every fine value in place and notes the largest of each bin. It has to
    // precede the median, which is taken over the scaled values.
    for (int bin = 0; bin < mask.size(); ++bin)
        for (float& power : std::span(fine).subspan(bin * points, points))
            peaks[bin] = std::max(peaks[bin], power *= spectrum.bin_scale[bin]);
    const float median = lower_median(fine);

    int low = points * layout.usable.first;
    int high = std::min(points * mask.size(), (points + 1) * layout.usable.last);
    // Points below 2 % of the median belong to the filter's flanks and are trimmed from both ends.
    while (low < high && fine[low] < FLANK_LEVEL * median)
        ++low;
    while (high > low && fine[high - 1] < FLANK_LEVEL * median)
        --high;
    // Rounds to the nearest bin boundary: with 4 points per bin, point 9 gives 2 and point 10
    // gives 3.
    const auto nearest_bin = [&](int point) { return (point + points / 2) / points; };
    // At least 5 bins at the low end and 6 at the high end stay outside. With 512 bins the last
    // one inside is at most 505.
    const MaskRange inside{std::max(nearest_bin(low), LOW_EDGE_BINS),
                           std::min(nearest_bin(high), mask.size() - HIGH_EDGE_BINS) - 1};

    // Everything outside is marked whatever its power, so the trimmed flanks do not stay on the
    // weak path.
    mark_and_hold(mask, {0, inside.first - 1}, rule.hold);
    mark_and_hold(mask, {inside.last + 1, mask.size() - 1}, rule.hold);
    mark_above(mask, peaks, inside, median * rule.signal_to_noise, rule.hold);
}

void refine_by_quiet_stretches(BinMask& mask, const FineSpectrum& spectrum, const MaskLayout& layout,
                               const RefinementRule& rule) {
    constexpr int MIN_STRETCH = 6; // bins
    constexpr int MIN_REMNANT = 5; // bins above the last signal of a stretch

    std::vector<float> power = spectrum.coarse_power();
    std::vector<QuietStretch> stretches;
    const int blocks = mask.size() / layout.block_width;

    for (int bin = layout.usable.first; bin < layout.usable.last;) {
        const MaskRange stretch = next_stretch(mask, bin, layout.usable.last);
        bin = stretch.last + 1;
        if (stretch.size() < MIN_STRETCH)
            continue;

        // The outermost bins hold leakage from the strong neighbours.
        const MaskRange inner{stretch.first + 1, stretch.last - 1};
        power[stretch.first] = power[inner.first];
        power[stretch.last] = power[inner.last];
        // A stretch wholly outside the passband leaves this empty, gets no level and is skipped.
        // One that straddles the edge is judged by its part inside, but searched over its whole
        // inner width.
        const MaskRange counted{std::max(inner.first, layout.passband.first),
                                std::min(inner.last, layout.passband.last)};
        const std::optional<float> level = quiet_level(power, counted, spectrum.transforms);
        if (!level)
            continue;

        const auto signals = mark_above(mask, power, inner, rule.signal_to_noise * *level, rule.hold);
        // A stretch 100 to 139 with signals from 110 to 112 is kept as 100 to 109 and 113 to 139.
        // The search starts one bin in, so the lower part holds at least one bin.
        stretches.push_back({{stretch.first, signals ? signals->first - 1 : inner.last}, *level});
        if (signals && stretch.last - signals->last >= MIN_REMNANT)
            stretches.push_back({{signals->last + 1, stretch.last}, *level});

        // With 32 blocks this happens at 30 stretches. If 24 or more remain once the loud ones are
        // gone, the list starts afresh, and those dropped take no part in the final pass.
        if (std::ssize(stretches) >= blocks - 2) {
            mark_loud_stretches(mask, stretches, rule);
            if (std::ssize(stretches) >= 3 * blocks / 4)
                stretches.clear();
        }
    }

    mark_loud_stretches(mask, stretches, rule);
    // The mean is taken anew without the loud stretches just erased. This common limit catches
    // signals in a stretch whose own level was too high to show them.
    const float limit = rule.signal_to_noise * mean_level(stretches);
    for (const QuietStretch& stretch : stretches)
        mark_above(mask, power, stretch.bins, limit, rule.hold);
}

void refine_by_blocks(BinMask& mask, const FineSpectrum& spectrum, const MaskLayout& layout,
                      const RefinementRule& rule) {
    std::vector<float> power = spectrum.coarse_power();
    // Measured before the power is flattened. Without an agreed level the mask stays as it is.
    const std::optional<float> noise = block_noise_level(power, layout.block_width);
    if (!noise)
        return;
    const float limit = 0.5F * rule.signal_to_noise * *noise;

    // Leaves room for the reads two bins to either side, here and in flatten_next_to_marks.
    const MaskRange bins{std::max(layout.usable.first, 2), layout.usable.last - 3};
    // Comes before the releases because it needs the marks as the previous updates left them.
    flatten_next_to_marks(mask, power, bins);
    unmark_if_crowded(mask, power, bins, limit);
    unmark_if_crowded(mask, power, bins, 10 * limit);

    for (int bin = bins.first; bin <= bins.last; ++bin) {
        const float near = std::max({power[bin - 1], power[bin], power[bin + 1]});
        const float far = std::max(power[bin - 2], power[bin + 2]);
        // With a signal_to_noise of 8 and noise of 1 the limit is 4, and a lone bin of 5 marks
        // itself and two bins on either side as its skirt.
        if (near > limit || 2 * far > limit) {
            mask.mark(bin);
            mask.hold(bin, rule.hold);
        }
    }
}

} // namespace nivora
