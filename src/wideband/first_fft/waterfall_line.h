#pragma once

#include "core/base/shared.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

// Lines of the main waterfall, whichever FFT they are made from.
namespace nivora {

/// Of the two factors at most one is above 1; the other is then 0.
struct LineZoom {
    int first_bin;
    int bins_per_pixel;
    int pixels_per_bin;
};

/// A power in the waterfall's unit, 0.01 dB. Silence gives the lowest level.
inline float waterfall_level(float power) {
    constexpr float LIMIT = INT16_MAX;
    return power > 0 ? std::clamp(1000 * std::log10(power), -LIMIT, LIMIT) : -LIMIT;
}

/// Fills `line` from a spectrum of `bins` bins. `power(bin, pixel)` gives a bin's power, scaled for the pixel
/// it falls on. A pixel of several bins shows the strongest; between bins the level is interpolated; beyond
/// the last bin it is repeated.
template <class Power>
void fill_waterfall_line(std::span<std::int16_t> line, LineZoom zoom, int bins, Power power) {
    const int pixels = static_cast<int>(line.size());
    const auto bin_at = [&](int offset) { return std::clamp(zoom.first_bin + offset, 0, bins - 1); };

    if (zoom.pixels_per_bin <= 1) {
        const int group = std::max(zoom.bins_per_pixel, 1);
        for (int pixel = 0; pixel < pixels; ++pixel) {
            float strongest = 0;
            for (int bin = bin_at(pixel * group), last = bin_at(pixel * group + group - 1); bin <= last;
                 ++bin)
                strongest = std::max(strongest, power(bin, pixel));
            line[pixel] = static_cast<std::int16_t>(waterfall_level(strongest));
        }
        return;
    }

    const int step = zoom.pixels_per_bin;
    float level = waterfall_level(power(bin_at(0), 0));
    for (int pixel = 0; pixel < pixels; pixel += step) {
        const float next = waterfall_level(power(bin_at(pixel / step + 1), pixel + step));
        for (int i = 0; i < step && pixel + i < pixels; ++i)
            line[pixel + i] = static_cast<std::int16_t>(level + (next - level) * float(i) / float(step));
        level = next;
    }
}

/// Publishes the line at wg_waterfall_memory.next_line() and starts the count for the next.
/// The caller holds the store's lock.
void advance_waterfall_line();

// The lines of the first FFT. All of this belongs to the thread that post-processes.
inline constexpr float EMPTY_LINE_POWER = 1e-5F; ///< not 0, which has no logarithm
inline std::span<float> wg_power_sum;            ///< for each bin, of the line under way

/// Where the main waterfall's line under way stands in a run (RxRun::waterfall); from zero with each run.
struct WaterfallLineCounts {
    Shared<int> wg_waterfall_sum_count; ///< transforms summed towards the line, by either FFT
    Shared<int> wg_power_read;          ///< in fft1_sumsq: the first entry not yet in wg_power_sum
};

/// Takes in the completed entries of fft1_sumsq and makes as many lines as they give.
void make_waterfall_line();

} // namespace nivora
