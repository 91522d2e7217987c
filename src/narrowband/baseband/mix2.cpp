/*
 * Carries one third-FFT transform through to demodulated baseband samples. The filter writes the
 * signals into the rings at the write position, by a back-transform or by a FIR filter on timf3,
 * and the measurements, the meter, the levels and the demodulator then work on that same block.
 * The block is published only at the end, so the write position stands still during a pass. The
 * caller needs mix2_can_run to hold before it calls mix2.
 */
#include "narrowband/baseband/mix2.h"

#include "core/params/bg.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/screen/redraw.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/levels.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/meter.h"
#include "narrowband/baseband/polarization.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/mixer/overlap_join.h"
#include "wideband/rings/timf3.h"

#include <algorithm>
#include <array>

namespace nivora {
namespace {

constexpr double POLARIZATION_REDRAW_INTERVAL = 0.1; // s

FftDescriptor mix2_fft;
// Scratch space of mix2_size points. Each call of filter_by_fft overwrites all of it, so the
// signals of one pass can share it in turn.
std::vector<Complex> mix2_work;
// Collects its sums over many passes, and so outlives each of them.
PolarizationTracker tracker;

/// Calls `use` with a function that gives one signal's value from a point's values for the RF channels.
void with_main_signal(auto use) {
    // The polarization is copied into the function, so one block is combined with one set of
    // coefficients throughout.
    if (ui.rx_rf_channels == 1)
        use([](const Complex* point) { return point[0]; });
    else
        use([mix = current_polarization()](const Complex* point) { return mix.main(point[0], point[1]); });
}

/// Transforms the bins of `signal`, weighted by `gain(bin)`, back into a ring.
void filter_by_fft(auto signal, auto gain, ComplexRing ring, SampleBlock block) {
    const std::span<const Complex> transform = oldest_fft3_transform();
    const int size = mix2_fft.size;
    const int centre = fft3_size / 2;
    // The bins below the centre go to the end of the work area, those from the centre on to its start.
    const int channels = ui.rx_rf_channels;
    const Complex* const points = transform.data();
    Complex* const work = mix2_work.data();
    // This puts the centre bin at zero frequency. With a size of 512, offset -256 goes to 256,
    // offset -1 to 511 and offset 0 to 0.
    for (int offset = -size / 2; offset < 0; ++offset) {
        const int bin = centre + offset;
        work[offset + size] = gain(bin) * signal(points + bin * channels);
    }
    for (int offset = 0; offset < size / 2; ++offset) {
        const int bin = centre + offset;
        work[offset] = gain(bin) * signal(points + bin * channels);
    }
    mix2_fft.fft.forward(mix2_work);
    join_transform(
        mix2_fft, [](int n) { return mix2_work[n]; }, [&](int k) -> Complex& { return ring[block.at(k)]; });
}

/// Filters the stretch of timf3 that was new in the transform, for just the samples that are kept.
void filter_by_fir(auto signal, const SymmetricFir& fir, ComplexRing ring, SampleBlock block) {
    // The ring is seen as complex values here, so the float position below is halved. The mask
    // needs the number of values to be a power of two.
    const std::span<const Complex> source = as_complex(timf3_channel(0));
    const int mask = static_cast<int>(source.size()) - 1;
    const int channels = ui.rx_rf_channels;
    const int decimation = fft3_size / mix2_size;
    const int start = timf3.index(timf3.reader(TIMF3_MIX2).position()) / 2;
    // Each centre moves up before it is used. With fft3_size 4096, fft3_new_points 2048, a reach
    // of 100 and a decimation of 16, this starts at 1847; the first sample is centred at 1863 and
    // the 128th at 3895, which leaves twice the reach up to the last point, 4095.
    int centre = fft3_size - fft3_new_points - 2 * fir.reach() - 1;
    for (int n = 0; n < block.count; ++n) {
        centre += decimation;
        ring[block.at(n)] =
            fir([&](int k) { return signal(&source[(start + (centre + k) * channels) & mask]); });
    }
}

void filter_signals(SampleBlock block) {
    const BasebandFilter& filter = baseband_filter();
    const bool by_fir = bg.filter_kind == FILTER_FIR;
    // Both polarizations go through this, so they get the same filter and stay comparable.
    const auto passband = [&](auto signal, ComplexRing ring) {
        if (by_fir)
            filter_by_fir(signal, filter.fir, ring, block);
        else
            filter_by_fft(
                signal, [&](int bin) { return filter.response[bin]; }, ring, block);
    };
    const auto carrier_gain = [&](int bin) { return filter.carrier[bin]; };
    const auto channel_x = [](const Complex* point) { return point[0]; };

    with_main_signal([&](auto main) {
        passband(main, baseband.baseb_raw);
        // The wideband signal comes from the back-transform with a gain of 1, even when the
        // passband is filtered by FIR.
        if (morse_decoding())
            filter_by_fft(
                main, [](int) { return 1.0F; }, baseband.baseb_wideband, block);
        // This leaves just the inner function: the orthogonal signal below is still filtered,
        // while baseb_carrier is not written.
        if (fm_stereo_possible())
            return; // its rate leaves no time for a carrier
        if (by_fir)
            filter_by_fir(main, filter.carrier_fir, baseband.baseb_carrier, block);
        else
            filter_by_fft(channel_x, carrier_gain, baseband.baseb_carrier, block);
    });
    if (ui.rx_rf_channels == 2)
        passband(
            [mix = current_polarization()](const Complex* point) { return mix.ortho(point[0], point[1]); },
            baseband.baseb_raw2);
}

/// The main polarization's summed power at a third-FFT bin, or 0 where that is not shown.
float summed_power(int bin) {
    const int point = bin - bg_first_point;
    return point >= 0 && point < bg_points ? fft3_power_avg[point * ui.rx_rf_channels] : 0;
}

/// From four groups of bins beside the filter, leaving out those that hold a signal.
float noise_beside_filter() {
    constexpr int GROUP_BINS = 5;
    constexpr int GROUP_SPACING = 7;
    const FilterWidths widths = baseband_filter().widths;
    // With flat 20 and curved 5 the edge is 32. The first two groups then lie 32 to 36 bins below
    // and above the centre, the other two 39 to 43.
    const int edge = widths.flat + 2 * widths.curved + 2;
    std::array<float, 4> groups{};
    for (int group = 0; group < 4; ++group)
        for (int n = 0; n < GROUP_BINS; ++n)
            groups[group] +=
                summed_power(fft3_size / 2 + (group % 2 ? 1 : -1) * (edge + group / 2 * GROUP_SPACING + n));

    // Groups of 10, 12, 11 and 40 give a limit of 15. The last one is left out, and the result is
    // 33 / 15 = 2.2 for a bin. The quietest group passes its own limit, so the division has bins
    // to divide by.
    const float limit = 1.5F * std::ranges::min(groups);
    float sum = 0;
    int bins = 0;
    for (const float group : groups) {
        if (group <= limit) {
            sum += group;
            bins += GROUP_BINS;
        }
    }
    return sum / bins;
}

// Needs two RF channels, since it reads the transform in pairs. It must run before the transform
// is released.
void adapt_polarization() {
    const std::span<const Complex> transform = oldest_fft3_transform();
    const Polarization present = current_polarization();
    const float noise = morse_decoding() ? noise_beside_filter() : 0;
    PolarizationSums sums;
    for (int bin = (fft3_size - mix2_size) / 2; bin < (fft3_size + mix2_size) / 2; ++bin) {
        const double gain = baseband_filter().response[bin];
        // The response is an amplitude gain, so it is squared to weight a power. Bins that do not
        // rise above the noise get no positive weight and are skipped.
        const double weight = gain * gain * (summed_power(bin) - noise);
        const Complex x = transform[2 * bin];
        const Complex y = transform[2 * bin + 1];
        if (weight > 0)
            sums.add(present.main(x, y), present.ortho(x, y), weight);
    }

    // The sums are relative to `present`, so the tracker must get the same polarization that they
    // were made with.
    const std::optional<Polarization> adapted = tracker.add(sums, present, pol.avg);
    if (!adapted)
        return;
    // The signals of this block are already filtered, so the new values act from the next pass on.
    pol.c1 = adapted->c1;
    pol.c2 = adapted->c23.real();
    pol.c3 = adapted->c23.imag();
    if (const double now = nvr_current_time(); now - pol_display_time > POLARIZATION_REDRAW_INTERVAL) {
        pol_display_time = now;
        request_redraw(redraw_pg);
    }
}

} // namespace

void init_second_mixer() {
    const int size = mix2_size;
    // Clearing the lowest bit makes the overlap even: a ratio of 0.3 and a size of 512 give 153,
    // then 152, which leaves 360 new points.
    const int overlap = static_cast<int>(window_interleave_ratio(GP_THIRD_FFT_WINDOW) * size) & ~1;
    mix2_fft = {.size = size, .interleave_points = overlap, .new_points = size - overlap};
    mix2_fft.n = make_power_of_2(mix2_fft.size);
    make_fft_descriptor(mix2_fft, GP_THIRD_FFT_WINDOW);
    mix2_work.resize(size);
    mix2_new_points = mix2_fft.new_points;
}

// Collected sums hold only for the polarization they were measured against, so they must not be
// mixed with sums made after it was set anew.
void restart_polarization_tracking() {
    tracker = {};
}

int mix2_room_needed() {
    // One sample stays free, so that a full ring is never taken for an empty one.
    return 4 * mix2_size + 2;
}

bool mix2_can_run() {
    return fft3_transforms_waiting() > 0 && baseband.room() >= mix2_room_needed();
}

void mix2() {
    const SampleBlock block{baseband_write_index(), mix2_new_points, baseband.mask()};
    filter_signals(block);
    if (ui.rx_rf_channels == 2 && pol.adapt == POL_ADAPTIVE)
        adapt_polarization();
    // One decision covers the whole block. It is looked up by the transform's position, and so
    // before the transform is released.
    const std::uint8_t shut = squelch_passes_transform(fft3.reader(FFT3_MIX2).position()) ? 0 : 1;
    // A block may pass the end of the ring; each run is contiguous, so the fill stays inside.
    block.for_each_run([&](int first, int, int length) {
        std::fill_n(baseband.baseb_squelch_shut.begin() + first, length, shut);
    });
    release_fft3_transform();

    measure_baseband(block);
    // The block is not published yet, so its end is given explicitly.
    make_meter_points(baseband.written() + block.count);
    update_levels(block);
    demodulate(demodulation_controls(), block);

    // The settled position first: the output that the publish wakes plays up to it.
    baseb_settled_index = baseband.written() + block.count - baseb_settling_points();
    baseband.publish(block.count);
}

} // namespace nivora
