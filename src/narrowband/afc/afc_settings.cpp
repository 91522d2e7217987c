#include "narrowband/afc/afc_settings.h"

#include "core/base/saturate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace nivora {
namespace {

constexpr float FEWEST_LOCK_BINS = 12;
constexpr int SEARCH_MARGIN_BINS = 20; // both sides together
constexpr int FEWEST_PEAK_BINS = 9;
constexpr float BINS_BETWEEN_DRIFT_LINES = 3; // at the far end of the fit

int with_margins(double lock_bins) {
    return std::max(saturate(1.1 * lock_bins), saturate(lock_bins + SEARCH_MARGIN_BINS));
}

int afc_max_avgnum(const AfcLimits& limits) {
    return std::max(1, std::min(limits.stored_transforms - 2, 3 * limits.widest_graph / 4));
}

void set_afc_avgnum(AfcSettings& settings, const AfcWindow& window, const AfcLimits& limits) {
    const int most = afc_max_avgnum(limits);
    int count = std::max(1, std::min({window.avgnum, 3 * limits.graph_width / 4, most})) | 1;
    if (count > most)
        count -= 2;

    auto& weights = settings.avg_weight;
    weights.assign(count, 1);
    if (window.window != 0)
        for (int n = 0; n < count; ++n)
            weights[n] = static_cast<float>(std::sin(std::numbers::pi * (n + 1) / (count + 1)));
    const float sum = std::accumulate(weights.begin(), weights.end(), 0.0F);
    for (float& weight : weights)
        weight /= sum;
    settings.noise_factor = (window.window != 0 ? 1.414F : 1) / std::sqrt(static_cast<float>(count));
}

/// The fit and the averages around it must lie within the ring, and the mixer within the fit. They leave out
/// the transform being written and the one after it, which its writer may reach while the AFC reads: a window
/// as long as the ring would take its oldest transform from the one being overwritten.
void afc_limits(AfcSettings& settings, AfcWindow& window, const AfcLimits& limits) {
    constexpr int WRITER_BLOCKS = 2;
    window.fit_points =
        std::max(1, std::min({window.fit_points, limits.stored_transforms - 3, afc_max_avgnum(limits),
                              limits.stored_transforms + 1 - WRITER_BLOCKS - settings.avgnum()}));
    window.delay = std::clamp(window.delay, 0, settings.half_span() + window.fit_points / 2);
    settings.fit_points = window.fit_points;
    settings.delay = window.delay;
}

void set_search(AfcSettings& settings, const AfcWindow& window, const AfcLimits& limits) {
    const double full_range = limits.lock_range_hz * limits.bins_per_hz;
    settings.max_window_bins = with_margins(std::max<double>(full_range + 1, FEWEST_LOCK_BINS));
    settings.lock_bins = std::max(FEWEST_LOCK_BINS, static_cast<float>(full_range * window.search_range));
    settings.window_bins = with_margins(settings.lock_bins);
    if (settings.window_bins > settings.max_window_bins) {
        settings.window_bins = settings.max_window_bins;
        settings.lock_bins = static_cast<float>(settings.window_bins - SEARCH_MARGIN_BINS);
    }

    const double max_drift_bins =
        (limits.max_drift_hz_per_minute * limits.bins_per_hz / 60 + 1) * limits.transform_interval;
    const int fit = settings.fit_points;
    settings.drift_count = fit < 2 ? 1 : saturate(fit * max_drift_bins * 4 / BINS_BETWEEN_DRIFT_LINES) | 1;
    settings.drift_step = BINS_BETWEEN_DRIFT_LINES / static_cast<float>(fit);
    settings.min_snr = window.min_snr;
}

} // namespace

AfcSettings make_afc_settings(AfcWindow& window, const AfcLimits& limits) {
    AfcSettings settings;
    set_afc_avgnum(settings, window, limits);
    afc_limits(settings, window, limits);
    set_search(settings, window, limits);
    settings.peak_bins =
        clamp_to_int(limits.bins_per_hz * window.lock_range, FEWEST_PEAK_BINS, MOST_PEAK_BINS) | 1;
    return settings;
}

} // namespace nivora
