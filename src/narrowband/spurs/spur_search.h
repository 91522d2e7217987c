#pragma once

#include "narrowband/spectra/spectrum_ring.h"
#include "narrowband/spurs/spur_shape.h"

#include <limits>
#include <optional>
#include <vector>

namespace nivora {

/// Averages the power spectrum and keeps, of its peaks, those that have the shape of a single carrier.
class SpurSearch {
public:
    SpurSearch(SpectrumRing ring, const SpurShapeTable& shapes, int spur_avgnum);

    /// Both bins are included. A new range starts a new average.
    void set_range(int first_bin, int last_bin);

    /// Adds a transform to the average, and searches that whenever it is complete.
    void add(int block);

    /// The peaks of the last search, one at a time and upwards.
    std::optional<int> next_peak();
    /// Skips the rest of them.
    void end_scan() { scan_pos_ = last_; }

    /// The strongest of them within `reach` bins.
    std::optional<int> peak_near(int bin, int reach) const;

private:
    void search_spurs();
    float noise_floor() const;
    bool looks_like_carrier(int peak, float noise_level) const;
    int blank_around(int start, int end);

    SpectrumRing ring_;
    const SpurShapeTable& shapes_;
    int avgnum_;
    int first_ = 0;
    int last_ = 0;
    int sum_count_ = 0;
    int scan_pos_ = 0;
    float threshold_ = std::numeric_limits<float>::max();
    std::vector<CrossPower> sum_;
    std::vector<float> spectrum_; ///< above the noise; negative where it has been blanked
};

} // namespace nivora
