/*
 * Runs the second FFT for one receive run, a transform at a time. run_fft2 claims the next ring
 * block, transforms the points at the timf2 reader into it and removes the spurs; publish then
 * moves the reader and releases the block to its readers. The two must alternate: a second
 * run_fft2 without publish would work on the same points and block again. Redraws of the
 * high-resolution graph are paced from publish.
 */
#include "wideband/fft2/second_fft.h"

#include "core/params/genparm.h"
#include "core/params/hg.h"
#include "core/params/readout_flags.h"
#include "core/screen/redraw.h"
#include "wideband/amplitude_margins.h"
#include "wideband/fft2/fft2_line.h"
#include "wideband/setup/rx_run.h"
#include "wideband/spur_hooks.h"
#include "wideband/timf2/fixed_point.h"

namespace nivora {
namespace {

constexpr float LONGEST_REDRAW_INTERVAL = 0.1F; // s

} // namespace

// The window and the halvings are read from genparm here, once, so a change of either reaches the
// transforms when a new shape and stage are made.
Fft2Shape Fft2Shape::of(const RxSizes& sizes) {
    return {.fft2_n = sizes.fft2.fft2_n,
            .fft2_size = sizes.fft2.fft2_size,
            .fft1_n = sizes.fft1.fft1_n,
            .fft2_timf2_step = sizes.fft2_ring.fft2_timf2_step,
            .fft2_block_floats = sizes.fft2_ring.fft2_block_floats,
            .twice_rf_channels = sizes.formats.twice_rf_channels,
            .fft2_mmx = sizes.formats.fft2_mmx,
            .fft2_interval = sizes.fft2.fft2_interval,
            .window_power = genparm[GP_SECOND_FFT_WINDOW],
            .halvings = genparm[GP_SECOND_FORWARD_FFT_ATT_N]};
}

SecondFft::SecondFft(const Fft2Shape& shape, Timf2Ring points, Timf2Reader timf2, Fft2Ring& fft2)
    : shape_(shape), transformer_({.fft2_size = shape.fft2_size,
                                   .window_power = shape.window_power,
                                   .fft2_mmx = shape.fft2_mmx,
                                   .halvings = shape.halvings},
                                  points),
      timf2_(timf2), fft2_(&fft2) {}

SecondFft::Made SecondFft::run_fft2() {
    Fft2Ring& fft2 = *fft2_;
    const int block = fft2.index(fft2.written());
    fft2.begin(1); // the first mixer may be reading a transform that is a whole ring old
    // The reader counts values, the transformer points. With two RF channels a point has 8 values,
    // so index 4096 is point 512.
    const int first_point = timf2_.ring().index(timf2_.position()) / shape_.point_values();
    const auto floats = std::size_t(block) * shape_.fft2_block_floats;

    if (!shape_.fft2_mmx) {
        const auto bins = as_complex(fft2.fft2_float.subspan(floats, shape_.fft2_block_floats));
        transformer_.transform(first_point, bins);
        spur_hooks.remove(block);
        return {block, bins};
    }

    const auto stored = as_complex16(fft2.fft2_short.subspan(floats, shape_.fft2_block_floats));
    transformer_.transform(first_point, stored);
    // Before widening, so that the float copy and the peaks below show the bins without the spurs.
    // The float path above returns the ring's own values and needs no copy.
    spur_hooks.remove(block);
    const auto bins = transformer_.widen(stored);
    if (amplitude_margin_display)
        for (int channel = 0; channel < shape_.rf_channels(); ++channel)
            raise_peak(fft2_peak[channel], lane_peak(bins, channel, shape_.rf_channels()));
    return {block, bins};
}

void SecondFft::publish() {
    timf2_.advance(shape_.fft2_timf2_step);
    fft2_->publish(1);
    pace_hires_graph();
}

// Asks for a redraw after a quarter of the averaging count or as soon as more than 0.1 s has
// passed. With spek_avgnum = 40 and 0.03 s between transforms, the time limit decides: the fourth
// transform, at 0.12 s, comes before the tenth. Below an average of 4 the quarter is 0 and each
// transform redraws.
void SecondFft::pace_hires_graph() {
    ++hg_redraw_count;
    if (hg_redraw_count < hg.spek_avgnum / 4 &&
        static_cast<float>(hg_redraw_count) * shape_.fft2_interval <= LONGEST_REDRAW_INTERVAL)
        return;
    hg_redraw_count = 0;
    request_redraw(redraw_hg_spectrum);
    wake_screen();
}

void start_second_fft() {
    if (!second_fft_enabled())
        return;
    rx_run().second_fft.emplace(Fft2Shape::of(run_sizes), Timf2Ring::current(), timf2.reader(TIMF2_FFT2),
                                fft2);
}

// Drops the sum kept for the mask; the stage itself stays in rx_run().
void release_second_fft() {
    release_fft2_line();
}

} // namespace nivora
