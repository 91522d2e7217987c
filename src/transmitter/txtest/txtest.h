#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"

#include <span>

// The first stage of TX TEST: average and peak power in a 2400 Hz filter, every 600 Hz across the band.
namespace nivora {

/// Where the slices go in the main waterfall window. It changes only while the screen thread is paused.
inline int txtest_slices = 0;
inline int txtest_first_x = 0;
inline float txtest_slice_pixels = 0;

/// One power for each slice, written by THREAD_TXTE with store_relaxed.
inline std::span<float> txtest_avg_power;   ///< trace 1
inline std::span<float> txtest_peak;        ///< trace 2
inline std::span<float> txtest_peak_smooth; ///< trace 3

/// What the slices need to know of the main waterfall window, beside `wg`.
struct TxTestView {
    int first_x;        ///< wg_first_x
    float power_factor; ///< from first-FFT power to the spectrum's scale
};

/// Lays out the slices. make_wg calls it in this mode; the traces on the screen are make_wg's to forget.
void init_txtest(const TxTestView& view);

/// The body of THREAD_TXTE.
void txtest_thread();

/// make_wg, which restarts the spectrum's average along with the slices.
inline Hook<void()> txtest_remake_waterfall;

} // namespace nivora
