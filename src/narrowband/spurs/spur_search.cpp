/*
 * Sums the cross powers of successive transforms over a range of bins and, when enough are in,
 * reduces the sum to a spectrum of power above the noise in which runs that do not look like one
 * carrier are blanked. `add` drives all of this, and `next_peak` and `peak_near` then pick peaks
 * from the result, which stands until the next search or change of range. Bins outside the range
 * stay at 0, because `set_range` clears the whole spectrum and a search writes only inside the
 * range.
 */
#include "narrowband/spurs/spur_search.h"

#include "core/base/saturate.h"
#include "dsp/fits.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace nivora {
namespace {

constexpr int FLOOR_GROUP_BINS = 32;
constexpr int SCAN_MARGIN = 4; // bins at each end of the range, where no window fits
constexpr float BLANKED = -1e-8F;

} // namespace

SpurSearch::SpurSearch(SpectrumRing ring, const SpurShapeTable& shapes, int spur_avgnum)
    : ring_(ring), shapes_(shapes), avgnum_(spur_avgnum), sum_(ring.bins), spectrum_(ring.bins) {}

void SpurSearch::set_range(int first_bin, int last_bin) {
    first_bin = std::clamp(first_bin, 0, ring_.bins - 1);
    last_bin = std::clamp(last_bin, first_bin, ring_.bins - 1);
    if (first_bin == first_ && last_bin == last_)
        return;
    first_ = first_bin;
    last_ = last_bin;
    // Makes the next `add` clear the sums of the new range, which may hold values from an earlier
    // one.
    sum_count_ = 0;
    std::ranges::fill(spectrum_, 0.0F);
    end_scan();
}

void SpurSearch::add(int block) {
    if (sum_count_++ == 0)
        std::fill(sum_.begin() + first_, sum_.begin() + last_ + 1, CrossPower{});
    for (int bin = first_; bin <= last_; ++bin)
        sum_[bin] += ring_.power(block, bin);
    if (sum_count_ < 3 * avgnum_ + 2)
        return;
    sum_count_ = 0;
    // The sum is not divided by the number of transforms: the limits used in the search are all
    // relative to the noise floor or to the peak, so a common factor does not matter.
    std::transform(&sum_[first_], &sum_[last_] + 1, &spectrum_[first_], polarized_power);
    search_spurs();
}

/// The mean of the quieter groups' minima; 0 when no group is quieter than the others.
float SpurSearch::noise_floor() const {
    std::vector<float> minima;
    for (int start = first_; start < last_; start += FLOOR_GROUP_BINS)
        minima.push_back(*std::min_element(&spectrum_[start],
                                           &spectrum_[std::min(start + FLOOR_GROUP_BINS - 1, last_)] + 1));
    const auto mean = [&] {
        return minima.empty() ? 0 : std::accumulate(minima.begin(), minima.end(), 0.0) / minima.size();
    };
    // The limit is worked out before anything is erased. Minima of 1, 1 and 4 have a mean of 2, so
    // the 4 goes and the floor is 1. A single group is never below its own mean, so a range with
    // `last_ - first_` of 32 or less gives 0.
    std::erase_if(minima, [limit = mean()](float minimum) { return minimum >= limit; });
    return static_cast<float>(mean());
}

/// Compares the amplitudes around the peak with the table, and is strictest at the foot of the skirts.
bool SpurSearch::looks_like_carrier(int peak, float noise_level) const {
    constexpr int CENTRE = SpurShapeTable::CENTRE;
    if (!ring_.has_bin(peak - CENTRE - 1) || !ring_.has_bin(peak + CENTRE + 1))
        return false;
    const float offset = parabolic_peak(spectrum_[peak - 1], spectrum_[peak], spectrum_[peak + 1]).position;
    // The row's middle entry belongs to the bin at or just below the carrier. An offset of 0.25
    // selects row 64 and puts the peak on entry 3; an offset of -0.25 selects row 192 and starts
    // one bin lower, so that the peak falls on entry 4.
    const int start = peak - CENTRE - (offset < 0 ? 1 : 0);
    constexpr int STEPS = SpurShapeTable::STEPS_PER_BIN;
    const auto& row = shapes_.row(clamp_to_int(STEPS * (offset < 0 ? offset + 1 : offset), 0, STEPS - 1));
    const double scale =
        std::sqrt(spectrum_[peak]) / std::max(std::abs(row[CENTRE]), std::abs(row[CENTRE + 1]));

    double power = 0;
    double error = 0;
    double skirt_error = 0;
    for (int n = 0; n < std::ssize(row); ++n) {
        const double measured = spectrum_[start + n];
        // Only blanked bins are negative, so a peak whose skirts reach into a blanked stretch is
        // refused.
        if (measured < 0)
            return false;
        const double deviation = std::pow(std::sqrt(measured) - scale * std::abs(row[n]), 2);
        power += measured;
        error += deviation;
        if (n < 2 || n >= std::ssize(row) - 2)
            skirt_error = std::max(skirt_error, deviation);
    }
    // With a noise level of 1, a skirt error of 3 is accepted only if the power is at least 900.
    const bool wide_skirts = (skirt_error > 5 * noise_level && power < 1000 * skirt_error) ||
                             (skirt_error > 2 * noise_level && power < 300 * skirt_error);
    return !wide_skirts && error <= 0.1 * power;
}

/// Blanks from the valley below `start` to the valley above `end`, which it returns.
int SpurSearch::blank_around(int start, int end) {
    const auto in_valley = [&](int bin, int outwards) {
        for (int n = 1; n <= 3; ++n)
            if (ring_.has_bin(bin + n * outwards) && spectrum_[bin + n * outwards] < spectrum_[bin])
                return false;
        return true;
    };
    while (start > first_ && !in_valley(start, -1))
        --start;
    while (end < last_ && !in_valley(end, 1))
        ++end;
    // `end` itself is not blanked. It lies above the `start` passed in, so the search moves on.
    std::fill(&spectrum_[start], &spectrum_[end], BLANKED);
    return end;
}

void SpurSearch::search_spurs() {
    // The longer the average, the closer noise keeps to its floor.
    const float spread = 1 / std::sqrt(3.0F * static_cast<float>(avgnum_));
    const float noise_level = noise_floor() * std::pow(10.0F, 0.7F * spread);
    // Also catches NaN. With no floor to measure against, nothing is offered as a peak until a
    // later search.
    if (!(noise_level > 0)) {
        std::ranges::fill(spectrum_, 0.0F);
        return end_scan();
    }
    for (int bin = first_; bin <= last_; ++bin)
        spectrum_[bin] = std::max(spectrum_[bin] - noise_level, 0.0F);
    // Applies to what is left after the subtraction. For an `avgnum_` of 12 the spread is 1/6, the
    // noise level 1.31 times the floor and the threshold 1.78 times that level, so a bin needs
    // about 3.6 times the floor before subtraction.
    threshold_ = noise_level * std::pow(10.0F, 1.5F * spread);

    for (int start = first_; start < last_;) {
        if (!(spectrum_[start] >= threshold_)) {
            ++start;
            continue;
        }
        int end = start + 1;
        while (end < last_ && spectrum_[end] > threshold_)
            ++end;
        if (end == last_ && last_ - start <= SPUR_BINS)
            break;
        const auto peak = std::max_element(&spectrum_[start], &spectrum_[end]) - spectrum_.data();
        start = looks_like_carrier(static_cast<int>(peak), noise_level) ? end : blank_around(start, end);
    }
    // A scan that is still under way keeps its place and goes on in the new spectrum; only a
    // finished one starts again from the bottom.
    if (scan_pos_ > last_ - SCAN_MARGIN)
        scan_pos_ = first_ + SCAN_MARGIN;
}

std::optional<int> SpurSearch::next_peak() {
    int peak = scan_pos_;
    while (peak < last_ && spectrum_[peak] < threshold_)
        ++peak;
    while (peak < last_ && spectrum_[peak + 1] > spectrum_[peak])
        ++peak;
    if (peak > last_ - SCAN_MARGIN) {
        end_scan();
        return std::nullopt;
    }
    // Steps a full spur window ahead, so that the same peak is not returned twice in one scan.
    scan_pos_ = peak + SPUR_BINS;
    return peak;
}

std::optional<int> SpurSearch::peak_near(int bin, int reach) const {
    std::optional<int> peak;
    for (int at = std::max(bin - reach, first_); at <= std::min(bin + reach, last_); ++at)
        if (spectrum_[at] > (peak ? spectrum_[*peak] : 0))
            peak = at;
    return peak && *peak - SPUR_BINS / 2 >= first_ ? peak : std::nullopt;
}

} // namespace nivora
