#include "wideband/rings/timf2.h"

#include "core/base/shared.h"
#include "core/params/ui.h"
#include "wideband/setup/rx_run.h"

namespace nivora {
namespace {

template <class Value>
float weak_power(std::span<const Value> ring, int start, int values, int channel) {
    float sum = 0;
    for (int point = 0; point < values; point += 4 * ui.rx_rf_channels) {
        const Value* const weak = &ring[timf2.index(start + point) + 2 * channel];
        const auto i = static_cast<float>(weak[0]);
        const auto q = static_cast<float>(weak[1]);
        sum += i * i + q * q;
    }
    return sum;
}

} // namespace

void timf2_interval_power() {
    Timf2Intervals& intervals = rx_run().timf2_intervals;
    const int step = intervals.timf2_power_step;
    if (step <= 0)
        return;
    for (;;) {
        const std::int64_t written = timf2.written();
        const std::int64_t stored = intervals.timf2_power_pos;
        // A start left a whole ring behind goes on from the same place in the ring's newest turn.
        const std::int64_t start =
            written - stored > timf2.mask() ? written - ((written - stored) & timf2.mask()) : stored;
        if (written - start <= step)
            return;
        const int at = static_cast<int>(intervals.timf2_power_index & timf2_power_mask) * ui.rx_rf_channels;
        for (int channel = 0; channel < ui.rx_rf_channels; ++channel) // the S-meter reads them as they come
            store_relaxed(
                timf2_power[at + channel],
                fft1_back_float
                    ? weak_power<float>(timf2.timf2_float, timf2.index(start), step, channel)
                    : weak_power<std::int16_t>(timf2.timf2_short, timf2.index(start), step, channel));
        ++intervals.timf2_power_index;
        intervals.timf2_power_pos.replace(stored, start + step); // unless the baseband has just moved it
    }
}

} // namespace nivora
