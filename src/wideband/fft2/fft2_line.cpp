/*
 * Turns the powers of successive second-FFT transforms into waterfall lines. Each call stores one
 * transform's powers in its ring block and adds them to a running sum; once wg.waterfall_avgnum
 * transforms are in it, a line is drawn and a copy of the sum is left for another thread. The
 * number of RF channels picks float or CrossPower at the entry, and the templates serve both. The
 * copy travels through line_power, under its lock.
 */
#include "wideband/fft2/fft2_line.h"

#include "core/params/wg.h"
#include "wideband/fft2/second_transformer.h"
#include "wideband/setup/rx_run.h"
#include "wideband/spur_hooks.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace nivora {
namespace {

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

float shown_power(float sum) {
    return sum;
}

float shown_power(const CrossPower& sum) {
    return polarized_power(sum);
}

float total_power(float sum) {
    return sum;
}

// The sum of both channels' powers; the cross terms stay out of it.
float total_power(const CrossPower& sum) {
    return sum.x2 + sum.y2;
}

template <class Power>
void make_fft2_line(std::span<Power> sum, const Fft2Shape& shape) {
    // Held until the line has been advanced, so that no other holder of the lock meets a
    // half-filled line.
    const auto held = wg_waterfall_memory.lock();
    const LineZoom zoom{wg_first_fft2_bin, wg_fft2_bins_per_pixel, wg_pixels_per_fft2_bin};
    const int finer_by = shape.finer_by();
    fill_waterfall_line(wg_waterfall_memory.next_line(), zoom, shape.fft2_size, [&](int bin, int) {
        // The scale has one entry for each bin of the first FFT. With fft2_n = 14 and fft1_n = 12,
        // finer_by is 2 and bins 8 to 11 all use entry 2.
        return shown_power(sum[bin]) * wg_waterfall_bin_scale[bin >> finer_by];
    });
    advance_waterfall_line();
}

template <class Power>
void hand_to_mask(std::span<Power> sum) {
    const std::lock_guard held(line_power.lock);
    // Needed each time, because the swap in take_fft2_line_power leaves the caller's old vector
    // here, of whatever size. A line that nobody has fetched is overwritten.
    line_power.power.resize(sum.size());
    std::ranges::transform(sum, line_power.power.begin(), [](const Power& bin) { return total_power(bin); });
    line_power.fresh = true;
    ++wg_fft2_lines;
}

template <class Power>
void sum_powers(std::span<const Complex> bins, int block, int blocks, const Fft2Shape& shape,
                std::span<Power> ring, std::span<Power> sum) {
    Shared<int>& summed = rx_run().waterfall.wg_waterfall_sum_count;
    // A count of zero marks a new line. Clearing here, not when a line is finished, leaves the old
    // sum readable until then.
    if (summed == 0)
        std::ranges::fill(sum, Power{});
    measure_bin_power(bins, block_of(ring, blocks, block), sum);
    ++summed;
    spur_hooks.add_to_search(block);

    // Not a test for equality: if the average is lowered below the present count, the line still
    // ends with this transform.
    if (summed >= wg.waterfall_avgnum) {
        make_fft2_line(sum, shape);
        hand_to_mask(sum);
    }
}

} // namespace

void add_to_fft2_line(std::span<const Complex> bins, int block, Fft2Ring& fft2, const Fft2Shape& shape) {
    if (shape.rf_channels() == 1)
        sum_powers(bins, block, fft2.size(), shape, fft2.fft2_power, fft2.fft2_power_sum);
    else
        sum_powers(bins, block, fft2.size(), shape, fft2.fft2_xypower, fft2.fft2_xypower_sum);
}

bool take_fft2_line_power(std::vector<float>& power) {
    const std::lock_guard held(line_power.lock);
    // The vectors trade places, so nothing is copied under the lock. Without a new line `power`
    // stays as it was.
    if (line_power.fresh)
        power.swap(line_power.power);
    return std::exchange(line_power.fresh, false);
}

void release_fft2_line() {
    const std::lock_guard held(line_power.lock);
    line_power.power = std::vector<float>();
    line_power.fresh = false;
}

} // namespace nivora
