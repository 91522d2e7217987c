#pragma once

#include "core/params/ag.h"

#include <vector>

namespace nivora {

inline constexpr int MOST_PEAK_BINS = 61;

/// What the receive mode and the screen leave room for.
struct AfcLimits {
    int stored_transforms;
    double bins_per_hz;
    double transform_interval; ///< s
    int lock_range_hz;
    int max_drift_hz_per_minute;
    int widest_graph; ///< columns that a graph could have on this screen
    int graph_width;  ///< columns that it has
};

/// The AFC window's values in the form in which the AFC works with them.
struct AfcSettings {
    // The search: a window of bins, summed along each of several lines of drift.
    float lock_bins = 0; ///< where a signal is accepted
    int window_bins = 0; ///< that, and a margin on each side
    int max_window_bins = 0;
    int drift_count = 1;  ///< odd; the middle one is no drift
    float drift_step = 0; ///< bins per transform between two of them
    float min_snr = 0;

    // Tracking: a peak in each running average of transforms, and a straight line through the peaks.
    std::vector<float> avg_weight{1}; ///< an odd number of them, which add up to 1
    float noise_factor = 1;           ///< how far noise alone lifts the peak of such an average
    int peak_bins = 0;                ///< odd
    int fit_points = 1;
    int delay = 0; ///< transforms

    int avgnum() const { return static_cast<int>(avg_weight.size()); }
    int half_span() const { return avgnum() / 2; }
    int latency() const { return fit_points + half_span(); }
};

/// Also brings the window's fit points and delay within the limits.
AfcSettings make_afc_settings(AfcWindow& window, const AfcLimits& limits);

} // namespace nivora
