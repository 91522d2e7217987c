#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"
#include "dsp/complex.h"

#include <span>

// The power of the first FFT, summed for the waterfall and averaged for the spectrum below it.
// fft1_postprocess writes all of this unless a field says otherwise.
namespace nivora {

/// A ring of entries of fft1_size floats: each bin's power, both RF channels together, summed over
/// transforms_per_entry() transforms.
inline std::span<float> fft1_sumsq;
inline int fft1_sumsq_size = 0; ///< floats in the ring, a power of two
inline int fft1_sumsq_mask = 0;
inline int max_fft1_sumsq = 0;        ///< entries in the ring, less one
inline Shared<int> fft1_sumsq_pos;    ///< where the entry being summed starts
inline Shared<int> fft1_sumsq_count;  ///< transforms in that entry so far
inline Shared<int> fft1_mask_counter; ///< entries completed, counted while the second FFT is on

/// The sum of the last wg_sum_count entries. Guarded by LOCK_WG_SPECTRUM.
inline std::span<float> fft1_avg_power;
/// The same sum in double precision, which each completed entry moves on by adding the newest entry and
/// taking off the oldest; fft1_avg_power is its rounded copy. Guarded by LOCK_WG_SPECTRUM.
inline std::span<double> fft1_avg_sum;

// The correlation spectrum: the same sums of 2 Z0 conj(Z1), and a long one in double precision.
inline bool correlation_on = false;
inline std::span<Complex> fft1_xsum;           ///< beside fft1_sumsq
inline std::span<Complex> fft1_xavg;           ///< beside fft1_avg_power, under the same lock
inline std::span<ComplexDouble> fft1_xavg_sum; ///< beside fft1_avg_sum, under the same lock
inline std::span<ComplexDouble> fft1_xlong;    ///< since the last reset, under the same lock
inline Shared<int> fft1_xlong_count;           ///< transforms in it
inline Shared<int> correlation_reset_counter;  ///< requests for a reset, from any thread

/// Takes the figure `count` off the main waterfall when the long sum starts again.
inline Hook<void(int count)> erase_correlation_count;

/// wg.avg1num, except in RADAR, which times its echoes by single transforms.
int transforms_per_entry();

/// Corrects the transform at the post-processing's place in fft1, removes its spurs, adds it to the sums and
/// moves on.
void fft1_postprocess();

} // namespace nivora
