/*
 * Keeps a running sum over a ring of spectra, and rates how clearly a signal stands out of such a
 * sum. An addition swaps the oldest spectrum for the new one, then recomputes one stretch of the
 * sums from the history, so a rounding error lasts at most one round of the ring. The rating keeps
 * no state.
 */
#include "narrowband/fft3/running_spectrum.h"

#include "core/base/shared.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace nivora {

void RunningSpectrum::add(std::span<const float> spectrum) {
    const std::size_t size = sum_.size();
    const std::span<float> oldest = history_.subspan(oldest_, size);
    // The new sums in a loop that the compiler vectorises, then handed over.
    slice_.resize(size);
    // This has to come before the copy below overwrites the oldest spectrum. The lower bound
    // catches sums that rounding takes to zero or beneath.
    for (std::size_t n = 0; n < size; ++n)
        slice_[n] = std::max(sum_[n] - oldest[n] + spectrum[n], floor_);
    for (std::size_t n = 0; n < size; ++n)
        store_relaxed(sum_[n], slice_[n]);
    std::ranges::copy(spectrum, oldest.begin());
    oldest_ = (oldest_ + size) % history_.size();

    // Spectrum by spectrum, so that the sums of neighbouring values go side by side.
    const std::size_t end = std::min(size, sweep_ + size * size / history_.size() + 1);
    const std::size_t width = end - sweep_;
    std::fill_n(slice_.begin(), width, 0.0F);
    for (std::size_t entry = sweep_; entry < history_.size(); entry += size) {
        const float* const values = &history_[entry];
        for (std::size_t n = 0; n < width; ++n)
            slice_[n] += values[n];
    }
    for (std::size_t n = 0; n < width; ++n)
        store_relaxed(sum_[sweep_ + n], slice_[n]);
    sweep_ = end % size;
}

float signal_over_scatter(std::span<float> power, int strength, int averages) {
    std::ranges::sort(power, std::greater{});
    const int last = static_cast<int>(power.size()) - 1;
    // Of 101 sorted values the last 20 count as noise. The caller must pass at least two, or none
    // is left to average.
    const std::span<const float> weakest = power.subspan(static_cast<int>(0.8 * last + 1));
    const double noise = std::accumulate(weakest.begin(), weakest.end(), 0.0) / weakest.size();
    if (noise == 0)
        return 0;
    const float signal = power[last * std::clamp(strength, 0, 200) / 200];
    return static_cast<float>(0.2 * (signal - noise) / noise * std::sqrt(averages - 0.75));
}

} // namespace nivora
