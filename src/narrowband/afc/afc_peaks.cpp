/*
 * Finds the peak near a track in an averaged spectrum, measures the noise on both sides of it, and
 * draws a line through a row of such peaks. afc_block_peak() fills a BlockPeak, whose excess()
 * becomes its weight in afc_fit_drift(), so a peak without power has no pull on the line whatever
 * its hz. The fit starts from a weighted mean and takes a slope only if that lowers the residual
 * enough. afc_lock_check() judges peaks by power and noise alone, without regard to the fit.
 */
#include "narrowband/afc/afc_peaks.h"

#include "core/base/saturate.h"
#include "dsp/fits.h"

#include <array>
#include <cmath>
#include <functional>
#include <numeric>

namespace nivora {
namespace {

constexpr float BEST_SNR = 1e6;
constexpr double WEAKEST_PEAK_SHARE = 0.1; // of the mean, for a peak to count
constexpr double SLOPE_MUST_LEAVE = 0.7;   // at most this much of a level line's residual

/// A few adjacent bins, averaged over the transforms around one.
class AveragedBins {
public:
    AveragedBins(const AfcSpectra& spectra, const AfcSettings& settings, int block, int first_bin)
        : count_(settings.peak_bins) {
        // The weights add up to 1, so the result keeps the scale of a single transform however
        // many are averaged.
        for (int n = 0; n < settings.avgnum(); ++n)
            for (int bin = 0; bin < count_; ++bin)
                power_[bin] +=
                    settings.avg_weight[n] * spectra.power(block - settings.half_span() + n, first_bin + bin);
    }

    std::span<const float> power() const { return std::span(power_).first(count_); }
    // Cells from count_ on stay zero, so summing the whole array does not disturb the mean.
    float mean() const {
        return std::accumulate(power_.begin(), power_.end(), 0.0F) / static_cast<float>(count_);
    }

private:
    std::array<float, MOST_PEAK_BINS> power_{};
    int count_;
};

/// The noise outside the baseband filter on both sides, without the signals that may be there.
float noise_beside(const AfcSpectra& spectra, const AfcSettings& settings, int block, int first_bin) {
    const int width = settings.peak_bins;
    const int distance = saturate(width + 2.5 * std::min(spectra.filter_bins, settings.lock_bins));
    // A side that would fall off the spectrum is taken twice as far out on the other side. With a
    // distance of 59 and first_bin 40, the two stretches start at bins 158 and 99.
    const int below = first_bin - distance < 0 ? 2 * distance : -distance;
    const int above = first_bin + distance + width > spectra.ring.bins ? -2 * distance : distance;
    const std::array sides{AveragedBins(spectra, settings, block, first_bin + below),
                           AveragedBins(spectra, settings, block, first_bin + above)};
    const float quieter = std::min(sides[0].mean(), sides[1].mean());
    float sum = 0;
    int count = 0;
    for (const AveragedBins& side : sides) {
        for (const float power : side.power()) {
            // The quieter side sets the measure, so a signal on one side cannot raise the limit
            // that is meant to exclude it.
            if (power < 8 * quieter) {
                sum += power;
                ++count;
            }
        }
    }
    // When the quieter mean is 0 no bin passes the strict comparison, and that 0 is returned
    // instead of a division by zero.
    return count > width / 4 ? sum / static_cast<float>(count) : quieter;
}

/// The mean of `value` over the peaks that are `wanted`, or 0.
template <class Value, class Wanted>
double mean_of(std::span<const BlockPeak> peaks, Value value, Wanted wanted) {
    double sum = 0;
    int count = 0;
    for (const BlockPeak& peak : peaks) {
        if (wanted(peak)) {
            // std::invoke lets `value` be a data member, a member function or a lambda.
            sum += std::invoke(value, peak);
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

/// Least squares, each peak weighted by its excess. Level when there are not two peaks to draw it through.
template <class Wanted>
DriftLine fit_line(std::span<const BlockPeak> peaks, double around_hz, Wanted wanted) {
    double weights = 0, sum_t = 0, sum_tt = 0, sum_f = 0, sum_tf = 0;
    int lsq_points = 0;
    for (int t = 0; t < std::ssize(peaks); ++t) {
        if (!wanted(peaks[t]))
            continue;
        const double weight = peaks[t].excess();
        // Offsets from a nearby frequency keep the sums small, which preserves precision when the
        // drift is tiny beside the frequency itself.
        const double offset = peaks[t].hz - around_hz;
        weights += weight;
        sum_t += weight * t;
        sum_tt += weight * t * t;
        sum_f += weight * offset;
        sum_tf += weight * t * offset;
        ++lsq_points;
    }
    // Equal weights at t = 0, 1, 2 with offsets 0, 2, 4 give a determinant of 3 * 5 - 3 * 3 = 6
    // and a drift of (3 * 10 - 3 * 6) / 6 = 2. The negated test below also turns away a NaN.
    const double determinant = weights * sum_tt - sum_t * sum_t;
    if (lsq_points < 2 || !(determinant > 0))
        return {around_hz, 0};
    const double drift = (weights * sum_tf - sum_t * sum_f) / determinant;
    return {around_hz + (sum_f - drift * sum_t) / weights, drift};
}

// Counts peaks that the slope left out as well, so a line cannot win by ignoring them.
double residual(std::span<const BlockPeak> peaks, DriftLine line) {
    double sum = 0;
    for (int t = 0; t < std::ssize(peaks); ++t)
        sum += peaks[t].excess() * std::pow(line.at(t) - peaks[t].hz, 2);
    return sum;
}

} // namespace

BlockPeak afc_block_peak(const AfcSpectra& spectra, const AfcSettings& settings, int block, double track_hz) {
    if (spectra.valid_blocks < spectra.ring.wrap(block - settings.half_span()))
        return {}; // the run is too young to have these transforms
    const int first_bin = saturate(spectra.bins_per_hz * track_hz - settings.peak_bins / 2);
    const AveragedBins centre(spectra, settings, block, first_bin);
    const auto power = centre.power();
    const auto top = std::ranges::max_element(power);

    BlockPeak peak{.avgnum = settings.avgnum()};
    // A maximum at the edge lacks a neighbour for the parabola, and the spectrum may still be
    // rising outside. avgnum is already set, so the peak counts as looked for and found absent.
    if (top == power.begin() || top == power.end() - 1)
        return peak;
    // The parabola is drawn through amplitudes, hence the roots here and the square below.
    const auto [amplitude, offset] = parabolic_peak(std::sqrt(top[-1]), std::sqrt(top[0]), std::sqrt(top[1]));
    peak.hz = (first_bin + static_cast<double>(top - power.begin()) + offset) / spectra.bins_per_hz;
    const float noise = noise_beside(spectra, settings, block, first_bin);
    // noise_factor shrinks with the root of the number averaged: 25 equally weighted transforms
    // give 0.2. The small share added to the noise keeps it above zero, so excess() stays finite
    // and below BEST_SNR.
    if (const float above = amplitude * amplitude - settings.noise_factor * noise; above > 0) {
        peak.power = above;
        peak.noise = noise + above / BEST_SNR;
    }
    return peak;
}

std::optional<DriftLine> afc_fit_drift(std::span<const BlockPeak> peaks, float min_snr, double tolerance_hz) {
    const auto all = [](const BlockPeak&) { return true; };
    const double mean_square = mean_of(
        peaks, [](const BlockPeak& peak) { return std::pow(peak.excess(), 2); }, all);
    // Squaring lets a few strong peaks carry a weak row: two of ten with an excess of 5 give 5.
    // Passing this test also means that at least one peak is strong, so the division for the level
    // line has a divisor above 0.
    if (mean_square <= 0 || mean_square < min_snr)
        return std::nullopt;

    const double threshold = WEAKEST_PEAK_SHARE * mean_of(peaks, &BlockPeak::excess, all);
    const auto strong = [&](const BlockPeak& peak) { return peak.excess() > threshold; };
    const auto weighted_hz = [](const BlockPeak& peak) { return peak.excess() * peak.hz; };
    const DriftLine level{mean_of(peaks, weighted_hz, strong) / mean_of(peaks, &BlockPeak::excess, strong),
                          0};
    if (peaks.size() <= 3)
        return level;

    const DriftLine sloping = fit_line(peaks, level.hz, [&](const BlockPeak& peak) {
        return strong(peak) && std::abs(peak.hz - level.hz) < tolerance_hz;
    });
    // With fewer than two usable peaks the slope is the level line itself, and any residual above
    // 0 then selects `level`.
    return residual(peaks, sloping) <= SLOPE_MUST_LEAVE * residual(peaks, level) ? sloping : level;
}

bool afc_lock_check(std::span<const BlockPeak> peaks) {
    const auto mean_noise = [&](auto wanted) { return mean_of(peaks, &BlockPeak::noise, wanted); };
    // A first mean finds the usual noise, and the second leaves out peaks with three times that or
    // more. Without any power all the means are 0, and the strict comparisons below answer false.
    const double rough_noise = mean_noise([](const BlockPeak& peak) { return peak.power > 0; });
    const double noise =
        mean_noise([&](const BlockPeak& peak) { return peak.avgnum > 0 && peak.noise < 3 * rough_noise; });
    const double signal =
        mean_of(peaks, &BlockPeak::power, [&](const BlockPeak& peak) { return peak.power > 2 * noise; });
    // One peak is enough. With an average of 25 and a noise of 1, the second condition asks for a
    // power above 12.
    return std::ranges::any_of(peaks, [&](const BlockPeak& peak) {
        return peak.power > std::min(10 * noise, 0.25 * signal) &&
               (std::sqrt(peak.avgnum) + 1) * peak.noise < 0.5 * peak.power;
    });
}

} // namespace nivora
