/*
 * Searches, stores and measures the weak signal in the timf2 ring. Stretches go through
 * for_each_piece, which cuts them at the wrap, and the span types it hands over then choose
 * between the float and the 16 bit helpers. The powers lie beside the values and do not follow
 * them by themselves, so blank ends with update_power.
 */
#include "wideband/timf2/timf2_ring.h"

#include "core/base/saturate.h"
#include "core/params/ui.h"
#include "dsp/vector/spectrum_kernels.h"
#include "wideband/rings/timf2.h"

namespace nivora {
namespace {

template <int CHANNELS>
void measure_power(std::span<const float> values, std::span<float> power) {
    for (std::size_t point = 0; point < power.size(); ++point) {
        float sum = 0;
        // The weak values come first in each point: with two channels, point 3 sums values 24 to
        // 27 and passes over the strong ones, 28 to 31.
        for (const float value : values.subspan(4 * CHANNELS * point, 2 * CHANNELS))
            sum += value * value;
        power[point] = sum;
    }
}

template <int CHANNELS>
void measure_power(std::span<const std::int16_t> values, std::span<std::int32_t> power) {
    for (std::size_t point = 0; point < power.size(); ++point) {
        // Two channels at -32768 sum to 4 * 2^30 = 2^32, and even their mean, 2^31, is one more
        // than 32 bits hold, hence the saturation below.
        std::int64_t sum = 0;
        for (const int value : values.subspan(4 * CHANNELS * point, 2 * CHANNELS))
            sum += value * value;
        power[point] = saturate<std::int32_t>(sum / CHANNELS);
    }
}

int first_above(std::span<float> power, float limit) {
    return static_cast<int>(find_above(power, limit));
}

/// Most points are below the limit, so whole groups are passed over with one vector comparison.
int first_above(std::span<std::int32_t> power, float limit) {
    constexpr std::size_t GROUP = 16;
    const auto above = [limit](std::int32_t value) { return static_cast<float>(value) > limit; };
    std::size_t point = 0;
    for (; point + GROUP <= power.size(); point += GROUP) {
        int hits = 0;
        for (std::size_t i = 0; i < GROUP; ++i)
            hits += above(power[point + i]);
        if (hits > 0)
            break;
    }
    // Finds the place within the group that had a hit, or searches the last points, fewer than 16.
    // Without a hit the result is the size.
    return static_cast<int>(std::find_if(power.begin() + point, power.end(), above) - power.begin());
}

} // namespace

Timf2Ring Timf2Ring::current() {
    return fft1_back_float ? Timf2Ring(timf2.timf2_float, timf2.timf2_pwr_float, ui.rx_rf_channels)
                           : Timf2Ring(timf2.timf2_short, timf2.timf2_pwr_int, ui.rx_rf_channels);
}

int Timf2Ring::find_power_above(int first, int end, float limit) const {
    int quiet = 0;
    for_each_piece(first, end - first, [&](auto, auto power, int done) {
        // Holds only while all earlier pieces were quiet to their end. After a hit at 4 in a first
        // piece of 10, quiet stays 4 and the later pieces are skipped.
        if (quiet == done)
            quiet += first_above(power, limit);
    });
    return std::min(first + quiet, end);
}

void Timf2Ring::set_weak(int point, int channel, Complex value) const {
    for_each_piece(point, 1, [&]<class Sample>(std::span<Sample> values, auto, int) {
        values[2 * channel] = to_timf2_sample<Sample>(value.real());
        values[2 * channel + 1] = to_timf2_sample<Sample>(value.imag());
    });
}

void Timf2Ring::update_power(int first, int count) const {
    for_each_piece(first, count, [&](auto values, auto power, int) {
        if (channels_ == 1)
            measure_power<1>(values, power);
        else
            measure_power<2>(values, power);
    });
}

void Timf2Ring::blank(int first, int count) const {
    for (int point = first; point < first + count; ++point)
        for (int channel = 0; channel < channels_; ++channel)
            set_weak(point, channel, 0);
    update_power(first, count);
}

} // namespace nivora
