#include "wideband/rings/timf2.h"

#include "core/base/shared.h"
#include "core/params/ui.h"

namespace nivora {
namespace {

template <class Value>
float weak_power(std::span<const Value> ring, int start, int values, int channel) {
    float sum = 0;
    for (int point = 0; point < values; point += 4 * ui.rx_rf_channels) {
        const Value* const weak = &ring[((start + point) & timf2.mask()) + 2 * channel];
        const auto i = static_cast<float>(weak[0]);
        const auto q = static_cast<float>(weak[1]);
        sum += i * i + q * q;
    }
    return sum;
}

} // namespace

void timf2_interval_power() {
    const int step = timf2_power_step;
    while (step > 0 && ((timf2.index(timf2.written()) - timf2_power_pos) & timf2.mask()) > step) {
        const int start = timf2_power_pos;
        for (int channel = 0; channel < ui.rx_rf_channels; ++channel) // the S-meter reads them as they come
            store_relaxed(timf2_power[timf2_power_index * ui.rx_rf_channels + channel],
                          fft1_back_float ? weak_power<float>(timf2_float, start, step, channel)
                                          : weak_power<std::int16_t>(timf2_short, start, step, channel));
        timf2_power_index = (timf2_power_index + 1) & timf2_power_mask;
        timf2_power_pos.replace(start,
                                (start + step) & timf2.mask()); // unless the baseband has just moved it
    }
}

} // namespace nivora
