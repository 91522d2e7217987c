#pragma once

#include "core/base/ring.h"

#include <span>

// The third FFT: timf3 into the spectra that the second mixer filters and the baseband window shows.
// The narrowband thread writes all this; sizes and arrays change only while the screen thread is paused.
namespace nivora {

inline Shared<int> fft3_size = 1;   ///< points; the listening frequency is point fft3_size / 2
inline Shared<int> fft3_n;          ///< log2 of fft3_size
inline Shared<int> fft3_new_points; ///< timf3 points between two transforms

// The ring of transforms, counted in floats.
inline Shared<int> fft3_block = 1; ///< one step: a transform of every mixer channel
inline Shared<int> fft3_total = 1;
inline Shared<int> fft3_mask;
inline RingPos fft3_write;
inline RingPos fft3_read;

/// Floats into timf3 at which the transform at fft3_read began; the FIR filters work from there.
inline RingPos timf3_mix2_read;

// The part of the main channel's spectrum that the baseband window shows.
inline int bg_first_point = 0; ///< the third-FFT point in its first column
inline int bg_points = 0;
/// The sum of the last fft3_avg_count power spectra; with two RF channels, two floats for each point.
inline std::span<float> fft3_power_avg;
inline Shared<int> fft3_avg_count;

/// Whether timf3 holds a whole transform and the ring has room for it.
bool fft3_can_run();

/// Makes one transform of every active channel, and the main channel's averages, squelch and waterfall.
void run_fft3();

} // namespace nivora
