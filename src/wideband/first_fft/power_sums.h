#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"
#include "dsp/complex.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/rx_sizes.h"

#include <span>

// The power of the first FFT, summed for the waterfall and averaged for the spectrum below it.
// fft1_postprocess writes all of this unless a field says otherwise.
namespace nivora {

/// Floats in the ring of entries, a power of two.
inline const int& fft1_sumsq_size = run_sizes.power_sums.fft1_sumsq_size;
inline const int& fft1_sumsq_mask = run_sizes.power_sums.fft1_sumsq_mask;
inline const int& max_fft1_sumsq = run_sizes.power_sums.max_fft1_sumsq; ///< entries in the ring, less one
inline const bool& correlation_on = run_sizes.power_sums.correlation_on;

/// The float index in fft1_sumsq of the entry `entries` after the one at `position`, or before it when
/// negative, round the ring. Positions in it are plain float indices, multiples of fft1_size.
inline int fft1_sumsq_entry(int position, int entries) {
    return (position + entries * fft1_size) & fft1_sumsq_mask;
}

/// Entries from the one at `from` on up to the one at `to`.
inline int fft1_sumsq_entries_between(int from, int to) {
    return ((to - from) & fft1_sumsq_mask) / fft1_size;
}

/// The post-processing's arrays, in the wideband's memory block while a run lasts.
struct Fft1PowerSums {
    /// A ring of entries of fft1_size floats: each bin's power, both RF channels together, summed over
    /// transforms_per_entry() transforms.
    std::span<float> fft1_sumsq;
    /// The sum of the last wg_sum_count entries. Guarded by LOCK_WG_SPECTRUM.
    std::span<float> fft1_avg_power;
    /// The same sum in double precision, which each completed entry moves on by adding the newest entry and
    /// taking off the oldest; fft1_avg_power is its rounded copy. Guarded by LOCK_WG_SPECTRUM.
    std::span<double> fft1_avg_sum;

    // The correlation spectrum, with correlation_on: the same sums of 2 Z0 conj(Z1), and a long one in double
    // precision.
    std::span<Complex> fft1_xsum;           ///< beside fft1_sumsq
    std::span<Complex> fft1_xavg;           ///< beside fft1_avg_power, under the same lock
    std::span<ComplexDouble> fft1_xavg_sum; ///< beside fft1_avg_sum, under the same lock
    std::span<ComplexDouble> fft1_xlong;    ///< since the last reset, under the same lock
};
inline Fft1PowerSums fft1_sums;

inline Shared<int> correlation_reset_counter; ///< requests for a reset, from any thread

/// What the post-processing counts in a run (RxRun::sums); it starts from zero with each run.
struct PowerSumCounts {
    Shared<int> fft1_sumsq_pos;    ///< where the entry being summed starts
    Shared<int> fft1_sumsq_count;  ///< transforms in that entry so far
    Shared<int> fft1_mask_counter; ///< entries completed, counted while the second FFT is on
    Shared<int> fft1_xlong_count;  ///< transforms in fft1_xlong
};

/// Takes the figure `count` off the main waterfall when the long sum starts again.
inline Hook<void(int count)> erase_correlation_count;

/// wg.avg1num, except in RADAR, which times its echoes by single transforms.
int transforms_per_entry();

/// Corrects the transform at the post-processing's place in fft1, removes its spurs, adds it to the sums and
/// moves on.
void fft1_postprocess();

} // namespace nivora
