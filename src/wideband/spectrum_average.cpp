/*
 * Rebuilds the averaged power spectrum, and with correlation on the cross spectrum too, for a
 * range of bins by adding up recent entries of the rings. Nothing is carried over from the
 * previous call, so a changed wg_sum_count takes effect at once. Bins outside the range keep their
 * old values.
 */
#include "wideband/spectrum_average.h"

#include "core/params/run_state.h"
#include "core/threads/kill.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/rings/fft1.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_AVERAGE_BELOW_SPECTRUM = 521233;
constexpr int ERR_AVERAGE_RANGE_REVERSED = 521234;
constexpr int ERR_AVERAGE_BEYOND_SPECTRUM = 521235;

/// Sums the entries in double precision, and leaves the rounded sum beside it.
template <class Value, class Wide>
void sum_entries(std::span<const Value> ring, int newest, int first, int last, Wide floor,
                 std::span<Wide> wide, std::span<Value> sum) {
    const std::span bins = wide.subspan(first, last - first + 1);
    std::ranges::fill(bins, floor);
    // Oldest first: a wg_sum_count of 3 reads the entries at -2, -1 and 0 from the newest.
    for (int age = wg_sum_count - 1; age >= 0; --age) {
        const Value* entry = &ring[fft1_sumsq_entry(newest, -age) + first];
        for (std::size_t bin = 0; bin < bins.size(); ++bin)
            bins[bin] += Wide(entry[bin]);
    }
    for (std::size_t bin = 0; bin < bins.size(); ++bin)
        sum[first + bin] = Value(bins[bin]);
}

} // namespace

void make_wg_average(int newest, int first, int last) {
    // Counted even when the call returns early below; request_spectrum_redraw compares this with
    // wg_average_shown.
    ++wg_average_count;
    wg_average_restart = false;
    if (mode_result == RESULT_RESTART)
        return;
    if (first < 0)
        return nvrerr(ERR_AVERAGE_BELOW_SPECTRUM);
    if (last < first)
        return nvrerr(ERR_AVERAGE_RANGE_REVERSED);
    // The range includes last, so fft1_size - 1 is the highest bin allowed.
    if (last >= fft1_size)
        return nvrerr(ERR_AVERAGE_BEYOND_SPECTRUM);

    sum_entries<float>(fft1_sums.fft1_sumsq, newest, first, last, double{AVERAGE_POWER_FLOOR},
                       fft1_sums.fft1_avg_sum, fft1_sums.fft1_avg_power);
    // The same indices serve fft1_xsum, so its entries must be laid out like those of fft1_sumsq.
    if (correlation_on)
        sum_entries<Complex>(fft1_sums.fft1_xsum, newest, first, last, ComplexDouble{},
                             fft1_sums.fft1_xavg_sum, fft1_sums.fft1_xavg);
}

} // namespace nivora
