#pragma once

#include "core/base/shared.h"
#include "core/params/wg.h"
#include "core/screen/waterfall_store.h"

#include <span>

// What the processing needs to know of the main waterfall window. make_wg writes it, on the wideband thread
// once the run has begun, while it holds LOCK_WG_SPECTRUM and the store's lock. Frequencies are in Hz above
// fft1 bin 0.
namespace nivora {

/// Lines of `wg_xpixels` levels in units of 0.01 dB.
inline WaterfallStore wg_waterfall_memory;

/// The screen columns of the frequency axis.
inline Shared<int> wg_first_x;
inline Shared<int> wg_last_x;
inline Shared<int> wg_xpixels;

inline Shared<double> wg_first_freq; ///< at `wg_first_x`
inline Shared<double> wg_hz_per_pixel = 1.0;

/// The limits of every listening frequency.
inline Shared<double> wg_lowest_freq;
inline Shared<double> wg_highest_freq;

/// The zoom in terms of the second FFT. Of the two factors the one that is not in use is 0.
inline Shared<int> wg_first_fft2_bin;
inline Shared<int> wg_fft2_bins_per_pixel;
inline Shared<int> wg_pixels_per_fft2_bin;

/// Per fft1 bin, what turns the power summed for one line into the power shown. Part of the receive buffers.
inline std::span<float> wg_waterfall_bin_scale;

/// What turns the power of one transform into the power shown in the spectrum.
inline Shared<float> wg_power_scale;

} // namespace nivora
