/*
 * Measures average and peak power in evenly spaced slices of the band. init_txtest lays the slices
 * out from the waterfall's settings, and txtest_thread feeds the transforms between the read and
 * post positions to Slices::analyse, which publishes three values for each slice. slices_mutex
 * guards the layout that the two share; while there is no layout, transforms are passed over
 * unmeasured.
 */
#include "transmitter/txtest/txtest.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/run_state.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/mouse.h"
#include "core/threads/slots.h"
#include "dsp/windows.h"
#include "transmitter/txtest/slice_meter.h"
#include "wideband/first_fft/passband.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/rx_buffers.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <optional>

namespace nivora {
namespace {

constexpr int ERR_MORE_SLICES_THAN_PIXELS = 1159;
constexpr int ERR_SLICE_BELOW_A_PIXEL = 1160;

constexpr double SLICE_HZ = 600;
constexpr double FILTER_HZ = 2400;

/// The slices of one layout of the waterfall, and what has been measured in them.
class Slices {
public:
    struct Grid {
        int count;
        int first_bin;
        int bins; ///< from one centre to the next
    };

    // rows_ must stay declared ahead of txtest_power_, whose size is computed from it. The history
    // starts as zeros, so the average climbs to its level over the first rows_ transforms.
    Slices(Grid grid, int filter_bins, float power_scale)
        : grid_(grid), meter_(make_mix1_descriptor(run_sizes.mix1), filter_bins),
          txtest_power_scale_(power_scale), rows_(std::max<int>(1, wg.spek_avgnum)),
          txtest_power_(static_cast<std::size_t>(rows_) * grid.count), sums_(grid.count) {}

    void analyse(std::span<const Complex> transform) {
        const float weight = std::min<float>(fft1_interval, 1); // a time constant of one second
        for (int i = 0; i < grid_.count; ++i) {
            const auto [mean, peak] = meter_.measure(transform, grid_.first_bin + i * grid_.bins);
            const float scaled_peak = txtest_power_scale_ * peak;
            // The row about to be overwritten is the oldest one, so taking it out of the sum and
            // adding the new value keeps a sliding total without adding up all the rows.
            float& oldest = txtest_power_[txtest_row_ * grid_.count + i];
            sums_[i] -= oldest;
            oldest = txtest_power_scale_ * mean;
            sums_[i] += oldest;
            store_relaxed(txtest_peak[i], scaled_peak);
            store_relaxed(txtest_peak_smooth[i], std::lerp(txtest_peak_smooth[i], scaled_peak, weight));
        }
        txtest_row_ = (txtest_row_ + 1) % rows_;
        txtest_average();
    }

    // Smoothing resumes from the latest peak, while that peak itself reads 0 until the next
    // transform.
    void restart_peaks() const {
        for (int i = 0; i < grid_.count; ++i) {
            store_relaxed(txtest_peak_smooth[i], txtest_peak[i]);
            store_relaxed(txtest_peak[i], 0);
        }
    }

private:
    void txtest_average() {
        // Summed afresh once in each round, so that the rounding errors of a strong signal leave with it.
        if (txtest_row_ == 0) {
            std::ranges::fill(sums_, 0);
            for (std::size_t i = 0; i < txtest_power_.size(); ++i)
                sums_[i % grid_.count] += txtest_power_[i];
        }
        for (int i = 0; i < grid_.count; ++i)
            store_relaxed(txtest_avg_power[i], static_cast<float>(sums_[i] / rows_));
    }

    Grid grid_;
    SliceMeter meter_;
    float txtest_power_scale_;
    int rows_;
    int txtest_row_ = 0;
    std::vector<float> txtest_power_;
    std::vector<double> sums_;
};

std::mutex slices_mutex; ///< the layout changes on the wideband thread
std::optional<Slices> slices;
std::vector<float> trace_storage;

void provide_traces() {
    // The spans are taken after the resize, which may move the storage. Each trace has
    // screen_width places, and init_txtest refuses a slice count that would not fit.
    trace_storage.resize(3 * screen_width);
    txtest_avg_power = std::span(trace_storage).first(screen_width);
    txtest_peak = std::span(trace_storage).subspan(screen_width, screen_width);
    txtest_peak_smooth = std::span(trace_storage).last(screen_width);
}

float window_power_loss() {
    const int power = genparm[GP_FIRST_FFT_WINDOW];
    if (power == 0)
        return 1;
    const std::vector<float> half = make_window_float(WINDOW_HALF, fft1_size, power);
    const auto area = static_cast<float>(std::reduce(half.begin(), half.end() - 1, 0.0) / fft1_size);
    return area * area;
}

/// Only slices whose mixer lies wholly within the usable bins are kept.
Slices::Grid fit_grid(int count, int filter_bins) {
    const int first = fft1_first_bin;
    const int last = fft1_last_bin;
    // For bins 0 to 1000, a count of 10, a 40-bin filter and a mixer of 64, the spacing is 100 and
    // the first centre 21. That is less than 32 from the edge, so it moves to 121, and (1000 - 32
    // - 121) / 100 leaves 8 slices. The minimum spacing of 1 lets the loop end.
    Slices::Grid grid{count, first + filter_bins / 2 + 1, std::max(1, (last - first) / count)};
    while (grid.first_bin - run_sizes.mix1.size / 2 < first)
        grid.first_bin += grid.bins;
    grid.count = std::clamp((last - run_sizes.mix1.size / 2 - grid.first_bin) / grid.bins, 0, count);
    return grid;
}

} // namespace

void init_txtest(const TxTestView& view) {
    const std::scoped_lock lock(slices_mutex);
    // Cleared first, so that each early return below leaves no slices to measure or draw.
    slices.reset();
    txtest_slices = 0;
    provide_traces();
    const int count = saturate(fft1_hz_per_bin * (fft1_last_bin - fft1_first_bin) / SLICE_HZ);
    if (count >= screen_width)
        return nvrerr(ERR_MORE_SLICES_THAN_PIXELS);

    const int filter_bins = std::min(saturate(FILTER_HZ / fft1_hz_per_bin), run_sizes.mix1.size);
    const Slices::Grid grid = fit_grid(std::max(count, 1), filter_bins);
    // Either several bins share a pixel or a bin has its own: 4 points per pixel give 0.25, and
    // slices 24 bins apart are then 6 pixels wide.
    const double pixels_per_bin =
        wg.xpoints_per_pixel != 0 ? 1.0 / wg.xpoints_per_pixel : wg.pixels_per_xpoint.load();
    txtest_slice_pixels = static_cast<float>(grid.bins * pixels_per_bin);
    if (txtest_slice_pixels < 1)
        return nvrerr(ERR_SLICE_BELOW_A_PIXEL);
    txtest_first_x = view.first_x + saturate_round((grid.first_bin - wg.first_xpoint) * pixels_per_bin);
    if (grid.count == 0 || txtest_first_x + grid.bins * pixels_per_bin * (grid.count - 1) >= wg.xright)
        return;
    txtest_slices = grid.count;
    // Averages are divided by the number of rows, so the factor spek_avgnum turns them into sums
    // over the rows; the peaks get the same factor.
    slices.emplace(grid, filter_bins,
                   static_cast<float>(wg.spek_avgnum) * view.power_factor / window_power_loss());
}

void txtest_thread() {
    RequestWatch statistics_restart(timing_reset_count);
    while (keep_running(THREAD_TXTE)) {
        if (!nvr_await_event(EV_NDSP_WAKE, 0.0)) // the mouse's
            await_unread_fft1_transform(THREAD_TXTE, operators_turn());
        serve_mouse(MouseServer::NARROWBAND); // there is no narrowband thread in this mode
        if (statistics_restart.take()) {
            // Called without slices_mutex, because make_wg calls init_txtest, which locks it;
            // holding it here would deadlock.
            txtest_remake_waterfall();
            rx_buffer_block().memcheck(197);
            if (const std::scoped_lock lock(slices_mutex); slices)
                slices->restart_peaks();
        }
        const Fft1Ring::Reader reader = fft1.reader(FFT1_READ);
        const Fft1Ring::Reader post = fft1.reader(FFT1_POST);
        reader.skip_lost();
        // The lock is taken anew for each transform, so a change of layout can come in between two
        // of them. The stop test lets the thread leave a backlog unfinished.
        for (; reader.position() != post.position() && !stop_requested(THREAD_TXTE); reader.advance(1))
            if (const std::scoped_lock lock(slices_mutex); slices)
                slices->analyse(fft1_transform(reader));
    }
}

} // namespace nivora
