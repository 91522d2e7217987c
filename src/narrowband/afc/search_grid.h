#pragma once

#include <optional>
#include <span>

namespace nivora {

struct GridCell {
    int line = 0; ///< of drift
    int bin = 0;
    float power = -1;
};

/// Power summed over the newest transforms, for each line of drift and each bin of the search window.
class SearchGrid {
public:
    SearchGrid(std::span<const float> sums, int lines, int bins) : sums_(sums), lines_(lines), bins_(bins) {}

    int lines() const { return lines_; }
    int bins() const { return bins_; }

    /// 0 outside the window.
    float at(int line, int bin) const {
        return bin >= 0 && bin < bins_ ? sums_[static_cast<std::size_t>(line) * bins_ + bin] : 0;
    }

    GridCell strongest(int first_bin, int end_bin) const;

private:
    std::span<const float> sums_;
    int lines_;
    int bins_;
};

struct Candidate {
    GridCell cell;
    float noise;
};

/// Picks the signal to lock to among the bins first_bin to end_bin - 1, and measures the noise around it.
/// That is the strongest one, unless it looks like a bare carrier and a keyed signal stands beside it.
/// Nothing when it is less than `min_snr` times the noise. `filter_bins` is the baseband filter's half width.
std::optional<Candidate> choose_candidate(const SearchGrid& grid, int first_bin, int end_bin, int filter_bins,
                                          float min_snr);

} // namespace nivora
