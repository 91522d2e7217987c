#pragma once

#include "core/base/shared.h"

// The averaged spectrum that the main waterfall window shows.
namespace nivora {

/// Entries of `fft1_sumsq` in the average. Written by the window.
inline Shared<int> wg_sum_count = 1;

/// Set by the window when the running sum no longer fits `wg_sum_count`; make_wg_average clears it.
inline Shared<bool> wg_average_restart;

/// Counts the calls of make_wg_average, and its value when the screen thread last drew the spectrum.
inline Shared<int> wg_average_count;
inline Shared<int> wg_average_shown;

/// Where every bin of the average starts, which keeps the logarithm of a silent bin finite.
constexpr float AVERAGE_POWER_FLOOR = 1e-7F;

/// Sums `fft1_avg_power` and `fft1_xavg` (and their double-precision sums) afresh for the bins first..last.
/// The newest entry of the sum starts at `newest` in `fft1_sumsq`. The caller holds LOCK_WG_SPECTRUM.
void make_wg_average(int newest, int first, int last);

} // namespace nivora
