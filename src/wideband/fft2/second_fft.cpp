#include "wideband/fft2/second_fft.h"

#include "core/params/genparm.h"
#include "core/params/hg.h"
#include "core/params/readout_flags.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/screen/redraw.h"
#include "wideband/amplitude_margins.h"
#include "wideband/fft2/second_transformer.h"
#include "wideband/first_fft/waterfall_line.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/setup/rx_run.h"
#include "wideband/spur_hooks.h"
#include "wideband/timf2/fixed_point.h"
#include "wideband/waterfall_axis.h"

#include <mutex>
#include <optional>
#include <utility>

namespace nivora {
namespace {

constexpr float LONGEST_REDRAW_INTERVAL = 0.1F; // s

std::optional<SecondTransformer> transformer;
int hg_redraw_count = 0; // transforms since the high-resolution graph was last asked to redraw

/// The finished sum of a waterfall line, on its way to the strong-signal mask.
struct {
    std::mutex lock;
    std::vector<float> power;
    bool fresh = false;
} line_power;

/// The values of `block` in an array that holds as many for each of the `blocks` of the ring.
template <class Value>
std::span<Value> block_of(std::span<Value> ring, int blocks, int block) {
    const std::size_t size = ring.size() / blocks;
    return ring.subspan(block * size, size);
}

/// Makes the transform of the points from `first_point` on into `block` of `fft2`, and takes the known spurs
/// out of it.
std::span<const Complex> make_spectrum(const Fft2Ring& fft2, int first_point, int block,
                                       const Fft2Shape& shape) {
    if (!shape.fixed_point) {
        const auto bins =
            as_complex(fft2.fft2_float.subspan(std::size_t(block) * shape.block_floats, shape.block_floats));
        transformer->transform(first_point, bins);
        spur_hooks.remove(block);
        return bins;
    }

    const auto stored =
        as_complex16(fft2.fft2_short.subspan(std::size_t(block) * shape.block_floats, shape.block_floats));
    transformer->transform(first_point, stored);
    spur_hooks.remove(block);
    const auto bins = transformer->widen(stored);
    if (amplitude_margin_display)
        for (int channel = 0; channel < shape.rf_channels; ++channel)
            raise_peak(fft2_peak[channel], lane_peak(bins, channel, shape.rf_channels));
    return bins;
}

float shown_power(float sum) {
    return sum;
}

float shown_power(const CrossPower& sum) {
    return polarized_power(sum);
}

float total_power(float sum) {
    return sum;
}

float total_power(const CrossPower& sum) {
    return sum.x2 + sum.y2;
}

template <class Power>
void make_fft2_line(std::span<Power> sum, const Fft2Shape& shape) {
    const auto held = wg_waterfall_memory.lock();
    const LineZoom zoom{wg_first_fft2_bin, wg_fft2_bins_per_pixel, wg_pixels_per_fft2_bin};
    const int finer_by = shape.finer_by;
    fill_waterfall_line(wg_waterfall_memory.next_line(), zoom, shape.size, [&](int bin, int) {
        return shown_power(sum[bin]) * wg_waterfall_bin_scale[bin >> finer_by];
    });
    advance_waterfall_line();
}

template <class Power>
void hand_to_mask(std::span<Power> sum) {
    const std::lock_guard held(line_power.lock);
    line_power.power.resize(sum.size());
    std::ranges::transform(sum, line_power.power.begin(), [](const Power& bin) { return total_power(bin); });
    line_power.fresh = true;
    ++wg_fft2_lines;
}

template <class Power>
void sum_powers(std::span<const Complex> bins, int block, int blocks, const Fft2Shape& shape,
                std::span<Power> ring, std::span<Power> sum) {
    Shared<int>& summed = rx_run().waterfall.wg_waterfall_sum_count;
    if (summed == 0)
        std::ranges::fill(sum, Power{});
    measure_bin_power(bins, block_of(ring, blocks, block), sum);
    ++summed;
    spur_hooks.add_to_search(block);

    if (summed >= wg.waterfall_avgnum) {
        make_fft2_line(sum, shape);
        hand_to_mask(sum);
    }
}

void pace_hires_graph(float interval) {
    ++hg_redraw_count;
    if (hg_redraw_count < hg.spek_avgnum / 4 &&
        static_cast<float>(hg_redraw_count) * interval <= LONGEST_REDRAW_INTERVAL)
        return;
    hg_redraw_count = 0;
    request_redraw(redraw_hg_spectrum);
    wake_screen();
}

} // namespace

void start_second_fft() {
    if (!second_fft_enabled())
        return;
    transformer.emplace(SecondTransformer::Setup{.size = fft2_size,
                                                 .window_power = genparm[GP_SECOND_FFT_WINDOW],
                                                 .fixed_point = fft2_mmx,
                                                 .halvings = genparm[GP_SECOND_FORWARD_FFT_ATT_N]},
                        Timf2Ring::current());
    hg_redraw_count = 0;
}

void release_second_fft() {
    transformer.reset();
    line_power.power = std::vector<float>();
    line_power.fresh = false;
}

bool take_fft2_line_power(std::vector<float>& power) {
    const std::lock_guard held(line_power.lock);
    if (line_power.fresh)
        power.swap(line_power.power);
    return std::exchange(line_power.fresh, false);
}

Fft2Shape fft2_shape() {
    return {.size = fft2_size,
            .finer_by = fft2_n - fft1_n,
            .timf2_step = fft2_timf2_step,
            .block_floats = fft2_block_floats,
            .point_values = 2 * twice_rf_channels,
            .rf_channels = ui.rx_rf_channels,
            .fixed_point = fft2_mmx,
            .interval = fft2_interval};
}

void run_fft2(RingPositions<1>& timf2, int reader, Fft2Ring& fft2, const Fft2Shape& shape) {
    const int block = fft2.index(fft2.written());
    const int blocks = fft2.size();
    fft2.begin(1); // the first mixer may be reading a transform that is a whole ring old
    const int first_point = timf2.index(timf2.position(reader)) / shape.point_values;
    const std::span<const Complex> bins = make_spectrum(fft2, first_point, block, shape);
    if (shape.rf_channels == 1)
        sum_powers(bins, block, blocks, shape, fft2.fft2_power, fft2.fft2_power_sum);
    else
        sum_powers(bins, block, blocks, shape, fft2.fft2_xypower, fft2.fft2_xypower_sum);

    timf2.advance(reader, shape.timf2_step);
    fft2.publish(1);
    pace_hires_graph(shape.interval);
}

} // namespace nivora
