/*
 * Recomputes, for a few bins, the power sums that the displays keep, after the transforms beneath
 * them have changed. Each sum is built again from the ring's powers, so those must be up to date
 * before `rebuild_display_sums` runs. With the second FFT there is one running sum for each bin.
 * Otherwise there is a ring of partial sums, from which the waterfall line and the averaged
 * spectrum are then remade.
 */
#include "narrowband/spurs/display_sums.h"

#include "core/params/genparm.h"
#include "core/params/hg.h"
#include "core/params/wg.h"
#include "core/threads/locks.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/spectra/signal_polarization.h"
#include "narrowband/spectra/spectrum_ring.h"
#include "narrowband/spurs/spur_shape.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/first_fft/waterfall_line.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/setup/rx_run.h"
#include "wideband/spectrum_average.h"

#include <algorithm>
#include <utility>

namespace nivora {
namespace {

/// Of the `count` transforms before `end`. What the ring no longer holds is taken to be like the rest.
CrossPower summed_power(const SpectrumRing& ring, int bin, int end, int count) {
    // One slot belongs to `end` itself, so at most `blocks - 1` older transforms can be read. For
    // a count of 100 in a ring of 64, 63 are summed and scaled by 100/63. A count of zero gives a
    // zero sum.
    const int stored = std::min(count, ring.blocks - 1);
    CrossPower sum;
    for (int block = end - stored; block < end; ++block)
        sum += ring.power(block, bin);
    return stored < count ? static_cast<float>(count) / static_cast<float>(stored) * sum : sum;
}

int entry_before(int position, int entries = 1) {
    return fft1_sumsq_entry(position, -entries);
}

void rebuild_second_fft_sum(const SpectrumRing& ring, int block, int bin) {
    const CrossPower sum = summed_power(ring, bin, block, rx_run().waterfall.wg_waterfall_sum_count);
    if (ring.channels == 1)
        fft2.fft2_power_sum[bin] = sum.x2;
    else
        fft2.fft2_xypower_sum[bin] = sum;
}

void rebuild_first_fft_sums(const SpectrumRing& ring, int block, int bin, int transforms) {
    const int per_entry = wg.avg1num;
    int entry = rx_run().sums.fft1_sumsq_pos;
    int count = rx_run().sums.fft1_sumsq_count;
    // Walks back from the entry still being filled, which holds `count` transforms, to full ones
    // of `per_entry`. With a count of 2, 5 per entry and 10 transforms, entries are rebuilt at
    // ages 0, 2 and 7. The second limit stops the walk from going round the ring onto entries
    // already rebuilt.
    for (int age = 0, entries = 0; age < transforms && entries < max_fft1_sumsq; ++entries) {
        const CrossPower sum = summed_power(ring, bin, block - age, count);
        fft1_sums.fft1_sumsq[entry + bin] = sum.x2 + sum.y2;
        age += std::exchange(count, per_entry);
        entry = entry_before(entry);
    }

    const int in_line = rx_run().waterfall.wg_waterfall_sum_count / per_entry;
    if (in_line > max_fft1_sumsq / 2) // the line's first entries may be gone
        return;
    wg_power_sum[bin] = 0;
    // The line is made of the entries just before the read position, not of those still waiting.
    for (int n = 1; n <= in_line; ++n)
        wg_power_sum[bin] += fft1_sums.fft1_sumsq[entry_before(rx_run().waterfall.wg_power_read, n) + bin];
}

} // namespace

int transforms_in_use(int block) {
    const RxRun& run = rx_run();
    // Masking the difference copes with wrap-around: with a mask of 63, block 3 and read block 60
    // give 7, plus 1 for `block` itself.
    const int unmixed =
        baseband_state == BASEBAND_IDLE ? 0 : ((block - afc_fft_read_block()) & afc_fft_block_mask) + 1;
    if (second_fft_enabled())
        return std::min(std::max<int>({run.waterfall.wg_waterfall_sum_count, hg.spek_avgnum, unmixed, 1}),
                        afc_fft_block_mask);

    const int waiting_entries =
        fft1_sumsq_entries_between(run.waterfall.wg_power_read, run.sums.fft1_sumsq_pos);
    // Filling entry, waiting entries, current line and `block` itself follow one another in time,
    // so they add up: 2 + 3 * 5 + 20 + 1 = 38.
    const int undrawn =
        run.sums.fft1_sumsq_count + waiting_entries * wg.avg1num + run.waterfall.wg_waterfall_sum_count + 1;
    // The workers may already be writing over the oldest transforms.
    return std::min(std::max(undrawn, unmixed), afc_fft_blocks / 2);
}

void rebuild_display_sums(int block, int first_bin, int transforms) {
    const SpectrumRing ring = SpectrumRing::current();
    const int last_bin = first_bin + SPUR_BINS - 1;
    if (second_fft_enabled()) {
        for (int bin = first_bin; bin <= last_bin; ++bin)
            rebuild_second_fft_sum(ring, block, bin);
        return;
    }
    // Held until the average is remade too, so that other holders of this lock do not see entries
    // and average out of step.
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    for (int bin = first_bin; bin <= last_bin; ++bin)
        rebuild_first_fft_sums(ring, block, bin, transforms);
    if (!wg_average_restart) // or all of it is about to be summed afresh
        make_wg_average(entry_before(rx_run().sums.fft1_sumsq_pos), first_bin, last_bin);
}

} // namespace nivora
