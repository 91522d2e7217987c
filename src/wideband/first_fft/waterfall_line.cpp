/*
 * Turns the completed entries of the first FFT's power ring into waterfall lines.
 * make_waterfall_line adds entries to wg_power_sum until its read position meets the entry still
 * being summed, and store_line scales and publishes a finished line. Publishing also resets the
 * transform count, on which the next line depends.
 */
#include "wideband/first_fft/waterfall_line.h"

#include "core/params/run_state.h"
#include "core/params/wg.h"
#include "core/screen/redraw.h"
#include "core/threads/locks.h"
#include "dsp/vector/spectrum_kernels.h"
#include "wideband/first_fft/passband.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/rx_run.h"
#include "wideband/waterfall_axis.h"

namespace nivora {
namespace {

WaterfallLineCounts& line() {
    return rx_run().waterfall;
}

void store_line() {
    const float* const sum = wg_power_sum.data();
    const float* const scale = wg_waterfall_bin_scale.data();
    const auto held = wg_waterfall_memory.lock();
    fill_waterfall_line(wg_waterfall_memory.next_line(),
                        {wg.first_xpoint, wg.xpoints_per_pixel, wg.pixels_per_xpoint}, fft1_size,
                        [=](int bin, int) { return scale[bin] * sum[bin]; });
    advance_waterfall_line();
}

} // namespace

void advance_waterfall_line() {
    wg_waterfall_memory.advance();
    line().wg_waterfall_sum_count = 0;
    if (!chain_pace.input_wakes_screen)
        wake_screen();
}

void make_waterfall_line() {
    while (line().wg_power_read != rx_run().sums.fft1_sumsq_pos) {
        // Taken anew for each entry, so the bin range is read afresh and other threads can get the
        // lock in between.
        const ScopedLock lock(LOCK_WG_SPECTRUM);
        const int first = wg_first_bin;
        const std::span<float> sum = wg_power_sum.subspan(first, wg_last_bin - first + 1);
        add_values(fft1_sums.fft1_sumsq.subspan(line().wg_power_read + first, sum.size()), sum);
        line().wg_power_read = fft1_sumsq_entry(line().wg_power_read, 1);
        // With 5 transforms to an entry and waterfall_avgnum at 12, the line ends on the third
        // entry, at 15. The surplus is not carried over.
        if ((line().wg_waterfall_sum_count += transforms_per_entry()) >= wg.waterfall_avgnum) {
            store_line();
            std::ranges::fill(sum, EMPTY_LINE_POWER);
        }
    }
}

} // namespace nivora
