/*
 * Chooses the peak that the AFC locks to and decides whether it stands far enough above the noise.
 * choose_candidate starts from the strongest cell in the permitted bins, and survey looks for a
 * rival apart from it and for the noise level between the two. If that succeeds, the widths of
 * both peaks, measured above that noise, decide whether the rival takes over. If it fails, the
 * first peak stays and its noise comes from its own line of drift. Nothing is kept between calls.
 */
#include "narrowband/afc/search_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace nivora {
namespace {

// A peak's width is its mean distance from its centre, as a share of half the baseband filter's half width.
constexpr double CARRIER_WIDTH = 0.05;
constexpr double KEYED_WIDTH = 0.1;
constexpr double TYPICAL_CW_WIDTH = 0.2;

struct Mean {
    double sum = 0;
    int count = 0;

    void add(double value) {
        sum += value;
        ++count;
    }
    float value() const { return count > 0 ? static_cast<float>(sum / count) : 0; }
};

/// The strongest signal apart from the first, and the noise between the two.
struct Surroundings {
    GridCell rival;
    float noise;
};

/// The window in groups of half the filter's half width.
std::vector<float> group_sums(const SearchGrid& grid, int group_bins) {
    std::vector<float> groups((grid.bins() - 1) / group_bins);
    for (int bin = 0; bin < std::ssize(groups) * group_bins; ++bin)
        groups[bin / group_bins] += grid.at(grid.lines() - 1, bin);
    return groups;
}

/// The mean of the quiet cells, and of the middling ones too if there are many. Nothing if all are few.
std::optional<float> noise_between(const SearchGrid& grid, int first_peak, int second_peak, int filter_bins,
                                   float quiet_level) {
    Mean quiet;
    Mean both;
    for (int line = 0; line < grid.lines(); ++line) {
        for (int bin = 0; bin < grid.bins(); ++bin) {
            const float power = grid.at(line, bin);
            if (std::abs(bin - first_peak) <= filter_bins || std::abs(bin - second_peak) <= filter_bins)
                continue;
            if (power < 5 * quiet_level)
                quiet.add(power);
            if (power < 25 * quiet_level)
                both.add(power);
        }
    }
    // With 200 bins and 5 lines, (10 + 3) x 5 / 2 + 12 = 44 cells must remain, or the mean would
    // rest on too few.
    if (both.count < (grid.bins() / 20 + 3) * grid.lines() / 2 + 12)
        return std::nullopt;
    // The middling cells count once they exceed a third of the total. Of 90 cells with 50 quiet,
    // 30 < 40 takes the mean of all 90; with 70 quiet, 30 < 20 fails and only the quiet ones are
    // averaged.
    return both.count / 3 < both.count - quiet.count ? both.value() : quiet.value();
}

/// Only a window of several filter widths (six half widths) has any surroundings.
std::optional<Surroundings> survey(const SearchGrid& grid, GridCell peak, int first_bin, int end_bin,
                                   int filter_bins) {
    // The size test below also guarantees at least 12 groups' worth of bins, so the range searched
    // for the weakest group is never empty.
    const int group_bins = filter_bins / 2;
    if (group_bins < 2 || grid.bins() < 6 * filter_bins)
        return std::nullopt;
    const std::vector<float> groups = group_sums(grid, group_bins);
    const float weakest =
        *std::min_element(groups.begin() + 1, groups.begin() + grid.bins() / group_bins - 1);

    int rival_group = -1;
    for (int group = first_bin / group_bins; group < std::min<int>(end_bin / group_bins, groups.size());
         ++group) {
        // For a filter_bins of 20, groups of 10 and a peak in bin 205, groups 18 to 22 are passed
        // over, so the peak's own skirts cannot become its rival.
        const bool beside_peak =
            group >= (peak.bin - filter_bins) / group_bins && group <= (peak.bin + filter_bins) / group_bins;
        if (!beside_peak && (rival_group < 0 || groups[group] > groups[rival_group]))
            rival_group = group;
    }
    if (rival_group < 0)
        return std::nullopt;

    const int rival_bin = rival_group * group_bins;
    const float quiet_level =
        std::max(0.02F * groups[rival_group], weakest) / static_cast<float>(grid.lines() * group_bins);
    const auto noise = noise_between(grid, peak.bin, rival_bin, filter_bins, quiet_level);
    if (!noise)
        return std::nullopt;
    return Surroundings{grid.strongest(rival_bin - filter_bins, rival_bin + filter_bins), *noise};
}

// Folds the two sides of the peak together, hence twice the noise is taken off. With half_filter
// 10, an excess of 60 at the centre and 40 at distance 1 gives 40 / (10 x 100) = 0.04, a carrier.
// A peak with no excess gives 0 and so also passes for a carrier.
double width_of(const SearchGrid& grid, GridCell peak, int half_filter, float noise) {
    double moment = 0;
    double total = 0;
    for (int distance = 0; distance < half_filter; ++distance) {
        const float excess = std::max(0.0F, grid.at(peak.line, peak.bin - distance) +
                                                grid.at(peak.line, peak.bin + distance) - 2 * noise);
        moment += 1.0 * distance * excess;
        total += excess;
    }
    return total > 0 ? moment / (half_filter * total) : 0;
}

// The order of the tests matters: a keyed rival beats a bare carrier however weak it is, and the
// power ratio counts only when both peaks are keyed.
bool rival_is_better(double width, double rival_width, double power_ratio) {
    if (width < CARRIER_WIDTH && rival_width > KEYED_WIDTH)
        return true;
    if ((width > KEYED_WIDTH && rival_width < KEYED_WIDTH) ||
        (width < CARRIER_WIDTH && rival_width < CARRIER_WIDTH))
        return false;
    if (width > KEYED_WIDTH && rival_width > KEYED_WIDTH) {
        if (power_ratio < 0.25)
            return false;
        if (std::abs(width - TYPICAL_CW_WIDTH) > 2 * (std::abs(rival_width - TYPICAL_CW_WIDTH) + 1e-6))
            return true;
    }
    // Reached mainly by widths between the two limits: 0.07 loses to 0.15 but not to 0.12.
    return rival_width > 2 * width;
}

float mean_below(const SearchGrid& grid, int line, float limit) {
    Mean mean;
    for (int bin = 0; bin < grid.bins(); ++bin)
        if (grid.at(line, bin) < limit)
            mean.add(grid.at(line, bin));
    return mean.value();
}

/// The noise in the peak's own line of drift, with the signals left out in two rounds.
float noise_along(const SearchGrid& grid, GridCell peak) {
    // The lowest cell sets the first limit unless a tenth of the peak is higher: with 1 and 100 it
    // is 10. If the cells below that average 2, the second round takes those below 5 x 2.
    float lowest = std::numeric_limits<float>::max();
    for (int bin = 0; bin < grid.bins(); ++bin)
        lowest = std::min(lowest, grid.at(peak.line, bin));
    return mean_below(grid, peak.line,
                      5 * mean_below(grid, peak.line, std::max(5 * lowest, 0.1F * peak.power)));
}

} // namespace

// Clips the range to the window. Equal cells keep the first one found, and an empty range returns
// the default cell with power -1.
GridCell SearchGrid::strongest(int first_bin, int end_bin) const {
    GridCell best;
    for (int line = 0; line < lines_; ++line)
        for (int bin = std::max(first_bin, 0); bin < std::min(end_bin, bins_); ++bin)
            if (at(line, bin) > best.power)
                best = {line, bin, at(line, bin)};
    return best;
}

std::optional<Candidate> choose_candidate(const SearchGrid& grid, int first_bin, int end_bin, int filter_bins,
                                          float min_snr) {
    Candidate chosen{grid.strongest(first_bin, end_bin), 0};
    if (const auto around = survey(grid, chosen.cell, first_bin, end_bin, filter_bins)) {
        chosen.noise = around->noise;
        const auto width = [&](GridCell peak) { return width_of(grid, peak, filter_bins / 2, chosen.noise); };
        if (around->rival.power >= min_snr * chosen.noise &&
            rival_is_better(width(chosen.cell), width(around->rival),
                            around->rival.power / chosen.cell.power))
            chosen.cell = around->rival;
    } else {
        chosen.noise = noise_along(grid, chosen.cell);
    }
    // A silent grid yields zero noise, which any power would pass, so it must be refused
    // separately.
    const bool stands_out = chosen.noise > 0 && chosen.cell.power >= min_snr * chosen.noise;
    return stands_out ? std::optional(chosen) : std::nullopt;
}

} // namespace nivora
