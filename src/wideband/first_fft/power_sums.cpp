#include "wideband/first_fft/power_sums.h"

#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/threads/locks.h"
#include "dsp/vector/spectrum_kernels.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/passband.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/rx_run.h"
#include "wideband/spectrum_average.h"
#include "wideband/spur_hooks.h"

#include <algorithm>
#include <array>

namespace nivora {
namespace {

struct BinRange {
    int first;
    int count;

    /// These bins of the spectrum that starts at `start` in `array`, with `width` values to a bin.
    template <class Value>
    std::span<Value> of(std::span<Value> array, int start = 0, int width = 1) const {
        return array.subspan(start + first * width, count * width);
    }
};

BinRange bins_between(int first, int last) {
    return {first, std::max(last - first + 1, 0)};
}

RequestWatch correlation_reset(correlation_reset_counter);

PowerSumCounts& counts() {
    return rx_run().sums;
}

void add_one_channel(int block, BinRange bins) {
    store_and_add_power(bins.of(fft1_transform(block)), bins.of(fft1.fft1_power, block * fft1_size),
                        bins.of(fft1_sums.fft1_sumsq, counts().fft1_sumsq_pos));
}

void add_two_channels(int block, BinRange bins) {
    const auto transform = fft1_transform(block);
    const int entry = counts().fft1_sumsq_pos;
    for (int bin = bins.first; bin < bins.first + bins.count; ++bin) {
        const CrossPower power = cross_power(transform[2 * bin], transform[2 * bin + 1]);
        fft1_sums.fft1_sumsq[entry + bin] += power.x2 + power.y2;
        if (correlation_on)
            fft1_sums.fft1_xsum[entry + bin] += 2.0F * Complex(power.re_xy, power.im_xy);
        if (fft1_afc_mode)
            fft1.fft1_xypower[block * fft1_size + bin] = power;
    }
}

/// The bins that the listening channels may read in this transform: the summed ones and those beyond them
/// that they need, as far as the first FFT made them.
BinRange ready_bins(int block) {
    const int edge = fft1.fft1_block_edge[block];
    return bins_between(std::max<int>(fft1_listen_first, edge),
                        std::min<int>(fft1_listen_last, fft1_size - 1 - edge));
}

/// Of the ready bins, those below and above the summed ones.
std::array<BinRange, 2> bins_beyond(BinRange summed, BinRange ready) {
    return {bins_between(ready.first, summed.first - 1),
            bins_between(summed.first + summed.count, ready.first + ready.count - 1)};
}

/// Beyond the summed bins, the AFC still needs the power of each transform.
void store_powers_beyond(int block, std::span<const BinRange> beyond) {
    const auto transform = fft1_transform(block);
    for (const BinRange bins : beyond) {
        if (ui.rx_rf_channels == 1) {
            store_power(bins.of(transform), bins.of(fft1.fft1_power, block * fft1_size));
            continue;
        }
        for (int bin = bins.first; bin < bins.first + bins.count; ++bin)
            fft1.fft1_xypower[block * fft1_size + bin] =
                cross_power(transform[2 * bin], transform[2 * bin + 1]);
    }
}

void correct_and_add(int block, BinRange bins, BinRange ready) {
    const int channels = ui.rx_rf_channels;
    const auto beyond = bins_beyond(bins, ready);
    for (const BinRange outer : beyond)
        multiply_bins(outer.of(fft1_transform(block), 0, channels), outer.of(fft1_filtercorr, 0, channels));
    const auto values = bins.of(fft1_transform(block), 0, channels);
    const auto correction = bins.of(fft1_filtercorr, 0, channels);
    if (channels == 1 && !fft1_afc_mode)
        return multiply_and_add_power(values, correction,
                                      bins.of(fft1_sums.fft1_sumsq, counts().fft1_sumsq_pos));

    multiply_bins(values, correction);
    if (fft1_afc_mode)
        spur_hooks.remove(block);
    if (channels == 1)
        add_one_channel(block, bins);
    else
        add_two_channels(block, bins);
    if (fft1_afc_mode) {
        store_powers_beyond(block, beyond);
        spur_hooks.add_to_search(block);
    }
}

void clear_entry(BinRange bins) {
    std::ranges::fill(bins.of(fft1_sums.fft1_sumsq, counts().fft1_sumsq_pos), 0.0F);
    if (correlation_on)
        std::ranges::fill(bins.of(fft1_sums.fft1_xsum, counts().fft1_sumsq_pos), Complex{});
}

void clear_fft1_correlation_sums() {
    std::ranges::fill(fft1_sums.fft1_xavg, Complex{});
    std::ranges::fill(fft1_sums.fft1_xavg_sum, ComplexDouble{});
    std::ranges::fill(fft1_sums.fft1_xsum, Complex{});
    std::ranges::fill(fft1_sums.fft1_xlong, ComplexDouble{});
    if (const int count = counts().fft1_xlong_count.exchange(0); count > 0)
        erase_correlation_count(count);
}

/// How many times the average's length may pass before a bin is summed anew, at the most. The running sum is
/// kept in double precision, so its rounding errors stay far below a float's over that time.
constexpr int ENTRIES_BETWEEN_FRESH_SUMS = 8;

/// The bins whose average is summed anew this time. The slice sweeps the band, so that the rounding errors of
/// the running sum cannot pile up. With a long average the slice narrows, so that summing it anew costs an
/// eighth of a pass over the band, however many entries the average holds.
BinRange next_sweep_slice() {
    const int slices = genparm[GP_FIRST_FFT_BANDWIDTH] <= 200 ? 2 : wg_sum_count < 100 ? 4 : 8;
    const int parts = std::max<int>(slices, ENTRIES_BETWEEN_FRESH_SUMS * wg_sum_count);
    const int first = fft1_sweep_pos < fft1_last_bin ? fft1_sweep_pos : fft1_first_bin;
    fft1_sweep_pos = std::min<int>(first + std::max<int>(wg.xpoints / parts, 1), fft1_last_bin);
    return bins_between(first, fft1_sweep_pos);
}

/// Adds the newest entry to the sums of these bins and takes off the one that leaves them.
void slide_average(int newest, BinRange bins) {
    const int oldest = fft1_sumsq_entry(newest, -wg_sum_count);
    slide_sum(bins.of(fft1_sums.fft1_sumsq, newest), bins.of(fft1_sums.fft1_sumsq, oldest),
              AVERAGE_POWER_FLOOR, bins.of(fft1_sums.fft1_avg_sum), bins.of(fft1_sums.fft1_avg_power));
    if (correlation_on)
        for (int bin = bins.first; bin < bins.first + bins.count; ++bin) {
            fft1_sums.fft1_xavg_sum[bin] += ComplexDouble(fft1_sums.fft1_xsum[newest + bin]) -
                                            ComplexDouble(fft1_sums.fft1_xsum[oldest + bin]);
            fft1_sums.fft1_xavg[bin] = Complex(fft1_sums.fft1_xavg_sum[bin]);
        }
}

void update_fft1_power_sum(int newest) {
    if (wg_average_restart)
        return make_wg_average(newest, wg_first_bin, wg_last_bin);
    if (correlation_on && correlation_reset.take())
        clear_fft1_correlation_sums();

    const BinRange fresh = next_sweep_slice();
    const int after_fresh = fresh.first + fresh.count;
    make_wg_average(newest, fresh.first, after_fresh - 1);
    slide_average(newest, bins_between(fft1_first_bin, fresh.first - 1));
    slide_average(newest, bins_between(after_fresh, fft1_last_bin));

    if (correlation_on) {
        for (int bin = fft1_first_bin, last = fft1_last_bin; bin <= last; ++bin)
            fft1_sums.fft1_xlong[bin] += fft1_sums.fft1_xsum[newest + bin];
        counts().fft1_xlong_count += transforms_per_entry();
    }
}

void complete_entry() {
    counts().fft1_sumsq_count = 0;
    update_fft1_power_sum(counts().fft1_sumsq_pos);
    counts().fft1_sumsq_pos = fft1_sumsq_entry(counts().fft1_sumsq_pos, 1);
    if (second_fft_enabled())
        ++counts().fft1_mask_counter;
}

} // namespace

int transforms_per_entry() {
    return rx_mode == RX_MODE_RADAR ? 1 : std::max<int>(wg.avg1num, 1);
}

void fft1_postprocess() {
    // The lock also holds the range and the correction still, which the window's controls may change.
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    const BinRange bins = bins_between(fft1_first_bin, fft1_last_bin);
    const int block = fft1.index(fft1.reader(FFT1_POST).position());
    const BinRange ready = ready_bins(block);
    if (counts().fft1_sumsq_count == 0)
        clear_entry(bins);
    correct_and_add(block, bins, ready);
    set_fft1_ready_bins(block, {ready.first, ready.first + ready.count - 1});
    if (++counts().fft1_sumsq_count >= transforms_per_entry())
        complete_entry();
    fft1.reader(FFT1_POST).advance(1);
}

} // namespace nivora
