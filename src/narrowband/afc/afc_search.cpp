/*
 * Looks for a signal by summing the newest transforms along many straight lines of drift and
 * choosing the best cell of drift and bin. afc_acquire() sums power and refines the cell to
 * fractions of a bin and a line. afc_find_polarization() sums cross powers instead, turns them
 * into one power per cell for the same choice, and then goes back to the cross powers around the
 * winner. Both work in the caller's memory and overwrite it.
 */
#include "narrowband/afc/afc_search.h"

#include "core/base/saturate.h"
#include "dsp/fits.h"
#include "narrowband/afc/search_grid.h"

#include <cmath>

namespace nivora {
namespace {

constexpr int BAND_EDGE_BINS = 5;

struct Ridge {
    float power;
    double bin;
};

// The grid is laid over `sums` at construction, but best() and refine() mean something only after
// those sums are filled. The spectra and settings are held by reference and must outlive the
// search.
class Search {
public:
    Search(const AfcSpectra& spectra, const AfcSettings& settings, double listening_hz, std::span<float> sums)
        : spectra_(spectra), settings_(settings),
          start_(saturate(spectra.bins_per_hz * listening_hz - settings.window_bins / 2)),
          grid_(sums, settings.drift_count, settings.window_bins) {}

    std::size_t cells() const { return static_cast<std::size_t>(grid_.lines()) * grid_.bins(); }

    /// Sums `measure(block, bin)` over the newest transforms along every line of drift.
    template <class Cell, class Measure>
    void accumulate(std::span<Cell> sums, Measure measure) const {
        std::fill_n(sums.begin(), cells(), Cell{});
        for (int age = 0; age < settings_.fit_points; ++age) {
            for (int line = 0; line < grid_.lines(); ++line) {
                // The window slides with age, so that a signal drifting along this line falls into
                // the same column each time. At 1 bin per transform back, the row for age 6 starts
                // 6 bins higher.
                const int first = saturate(start_ + bins_per_transform_back(line) * age);
                const auto row = sums.subspan(static_cast<std::size_t>(line) * grid_.bins(), grid_.bins());
                for (int bin = 0; bin < grid_.bins(); ++bin)
                    row[bin] += measure(spectra_.write_block - 1 - age, first + bin);
            }
        }
    }

    std::optional<Candidate> best() const {
        // Keeps the choice within lock_bins around the listening frequency: 60 bins with 40 to
        // lock leave 10 on each side. That also leaves room for the three bins on either side that
        // refine() reads.
        const int margin = saturate((static_cast<float>(grid_.bins()) - settings_.lock_bins) / 2);
        // The band limits are turned into bins of the window, and the stricter of margin and band
        // applies at each end.
        const int lowest = saturate(spectra_.lowest_hz * spectra_.bins_per_hz - start_ + BAND_EDGE_BINS);
        const int highest = saturate(spectra_.highest_hz * spectra_.bins_per_hz - start_ - BAND_EDGE_BINS);
        return choose_candidate(grid_, std::max(margin, lowest), std::min(grid_.bins() - margin, highest),
                                saturate(spectra_.filter_bins), settings_.min_snr);
    }

    /// Interpolates between bins and between lines of drift, unless the cell is on an outermost line.
    FoundSignal refine(GridCell cell) const {
        double line = cell.line;
        double bin = cell.bin;
        // An outermost line has a neighbour on one side only, so its cell is returned without
        // interpolation.
        if (cell.line > 0 && cell.line < grid_.lines() - 1) {
            const Ridge before = ridge_near(cell.line - 1, cell.bin);
            const Ridge middle = ridge_near(cell.line, cell.bin);
            const Ridge after = ridge_near(cell.line + 1, cell.bin);
            const double shift = parabolic_peak(before.power, middle.power, after.power).position;
            line += shift;
            // The bin moves towards the ridge on the side of the shift: with a shift of 0.25,
            // ridges at 30 and 32 give 30.5.
            bin = std::lerp(middle.bin, shift >= 0 ? after.bin : before.bin, std::abs(shift));
        }
        // Lines count bins going back in time, so the sign is turned to give drift going forward.
        return {(start_ + bin) / spectra_.bins_per_hz, -bins_per_transform_back(line) / spectra_.bins_per_hz};
    }

private:
    double bins_per_transform_back(double line) const {
        return (line - grid_.lines() / 2) * settings_.drift_step;
    }

    Ridge ridge_near(int line, int centre) const {
        int top = centre;
        // Neighbouring lines part by almost three bins at the oldest transform, so the crest may
        // lie in another bin than the centre. On a tie the centre stays.
        for (int bin = centre - 2; bin <= centre + 2; ++bin)
            if (grid_.at(line, bin) > grid_.at(line, top))
                top = bin;
        const Peak peak =
            parabolic_peak(grid_.at(line, top - 1), grid_.at(line, top), grid_.at(line, top + 1));
        return {peak.amplitude, top + double{peak.position}};
    }

    const AfcSpectra& spectra_;
    const AfcSettings& settings_;
    int start_; ///< the window's first bin in the newest transform
    SearchGrid grid_;
};

} // namespace

std::optional<FoundSignal> afc_acquire(const AfcSpectra& spectra, const AfcSettings& settings,
                                       double listening_hz, SearchMemory memory) {
    const Search search(spectra, settings, listening_hz, memory.sums);
    search.accumulate(memory.sums, [&](int block, int bin) { return spectra.power(block, bin); });
    const auto candidate = search.best();
    return candidate ? std::optional(search.refine(candidate->cell)) : std::nullopt;
}

std::optional<SignalPolarization> afc_find_polarization(const AfcSpectra& spectra,
                                                        const AfcSettings& settings, double listening_hz,
                                                        SearchMemory memory) {
    const Search search(spectra, settings, listening_hz, memory.sums);
    // Cross powers are summed over time before any power is formed, so the choice does not depend
    // on the polarization of `spectra`.
    search.accumulate(memory.cross_sums, [&](int block, int bin) { return spectra.cross_power(block, bin); });
    // Only the cells in use are converted, as the memory may be larger than this grid. best()
    // reads the result through memory.sums.
    std::ranges::transform(memory.cross_sums.first(search.cells()), memory.sums.begin(), polarized_power);
    const auto candidate = search.best();
    if (!candidate)
        return std::nullopt;

    // Each bin within the filter counts by how far it stands above the noise.
    const auto [line, centre, peak_power] = candidate->cell;
    const auto row = memory.cross_sums.subspan(static_cast<std::size_t>(line) * settings.window_bins);
    // Half the filter on each side; the loop cuts this off at the window's ends, because `row`
    // runs on into the following lines.
    const int reach = clamp_to_int(spectra.filter_bins / 2, 0, settings.window_bins);
    CrossPower sum;
    // With a noise of 1 and a peak power of 20, a bin of 11 in total enters with weight 0.5. Bins
    // at or below the noise are left out.
    for (int bin = std::max(centre - reach, 0); bin <= std::min(centre + reach, settings.window_bins - 1);
         ++bin)
        if (const float excess = row[bin].x2 + row[bin].y2 - candidate->noise; excess > 0)
            sum += excess / peak_power * row[bin];
    return SignalPolarization::dominant_in(sum);
}

} // namespace nivora
