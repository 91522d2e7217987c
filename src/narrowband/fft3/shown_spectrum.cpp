/*
 * Turns the main channel's transforms into powers of the displayed points and feeds them to a
 * running average, a waterfall line and the squelch. The buffers are reserved first, then the
 * state is restarted, and only then may transforms be added. The squelch tests the average now and
 * then, but a verdict is stored for every transform and looked up later by ring position. Verdicts
 * count transforms, not clock time; the clock only paces redraws and stamps squelch_open_time.
 */
#include "narrowband/fft3/shown_spectrum.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/screen/redraw.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/polarization.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/fft3/running_spectrum.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nivora {
namespace {

constexpr double REDRAW_INTERVAL = 0.05; // s

std::span<float> fft3_power;
std::span<float> newest_power;
std::span<float> fft3_line_sum;
std::span<float> squelch_sort_buf;
RunningSpectrum average;

float bg_waterfall_line_scale = 1;
int fft3_line_count = 0;
int fft3_squelch_count = 0;
double bg_spectrum_request_time = 0;

/// Transforms made since the squelch test last found a signal.
std::int64_t transforms_since_signal = 0;
/// For each slot of the fft3 ring, whether the squelch passes its transform.
std::vector<std::uint8_t> squelch_verdicts;

void measure_power(std::span<const Complex> transform, std::span<const float> bin_gain) {
    if (ui.rx_rf_channels == 1) {
        for (int n = 0, bin = bg_first_point; n < bg_points; ++n, ++bin)
            newest_power[n] = std::norm(transform[bin]) * bin_gain[bin];
        return;
    }
    const Polarization polarization = current_polarization();
    // With a first point of 100, n = 3 reads transform values 206 and 207 and fills powers 6 and
    // 7.
    for (int n = 0, bin = bg_first_point; n < bg_points; ++n, ++bin) {
        const Complex x = transform[2 * bin];
        const Complex y = transform[2 * bin + 1];
        newest_power[2 * n] = std::norm(polarization.main(x, y)) * bin_gain[bin];
        newest_power[2 * n + 1] = std::norm(polarization.ortho(x, y)) * bin_gain[bin];
    }
}

/// Adds to `sums` the power that the operator hears at each point from `first` on.
void add_heard_power(std::span<const float> spectrum, int first, std::span<float> sums) {
    const std::size_t channels = ui.rx_rf_channels;
    // Without baseb_xy_output only the main polarization counts, which comes first in each pair.
    for (std::size_t channel = 0; channel < (baseb_xy_output ? channels : 1); ++channel)
        for (std::size_t n = 0; n < sums.size(); ++n)
            sums[n] += spectrum[(first + n) * channels + channel];
}

void fft3_squelch_test(double now) {
    const int halfwidth = baseband_filter().halfwidth;
    // Converts from third-FFT points to displayed points: with 4096 points, a half width of 20 and
    // a first point of 1900, the passband starts at 2048 - 20 - 1900 = 128 and is 41 points long.
    const int first = fft3_size / 2 - halfwidth - bg_first_point;
    const std::span<float> passband = squelch_sort_buf.first(std::min(2 * halfwidth + 1, bg_points - first));
    // The buffer still holds the previous test's values, reordered by the sort, and
    // add_heard_power only adds.
    std::ranges::fill(passband, 0.0F);
    add_heard_power(fft3_power_avg, first, passband);
    // The level is in dB, so 10 asks for a ratio above 10. A passband without noise rates 0 and
    // can't exceed any level.
    if (signal_over_scatter(passband, bg.squelch_point, fft3_avg_count) >
        std::pow(10.0, 0.1 * bg.squelch_level)) {
        squelch_open_time = now;
        transforms_since_signal = 0;
    }
}

void judge_squelch() {
    // Signal time in seconds: 10 transforms of 512 new points at 5120 points a second make 1 s.
    const double held = double(transforms_since_signal) * fft3_new_points / timf3_sampling_speed;
    const bool passes = !squelch_usable || bg.squelch_level == 0 || held <= bg.squelch_time + SQUELCH_GRACE;
    // The slot at the write position belongs to the transform being added, so the verdict must be
    // stored before that position moves on.
    squelch_verdicts[std::size_t(fft3.index(fft3.written()))] = passes ? 1 : 0;
}

void review_average() {
    const double now = nvr_current_time();
    // An unusable squelch is not tested, because its passband might not lie within the displayed
    // points.
    if (squelch_usable && bg.squelch_level != 0)
        fft3_squelch_test(now);
    if (now - bg_spectrum_request_time > REDRAW_INTERVAL) {
        bg_spectrum_request_time = now;
        request_redraw(redraw_bg_spectrum);
        wake_screen();
    }
}

/// Straight lines join the points; columns behind the last point stay empty.
void fill_line(std::span<std::int16_t> line) {
    const auto level = [](int point) {
        constexpr float LIMIT = 32767;
        // An empty sum gives a logarithm of minus infinity, which the clamp turns into -32767
        // before the interpolation calculates with it.
        return std::clamp(100 * std::log10(bg_waterfall_line_scale * fft3_line_sum[point]), -LIMIT, LIMIT);
    };
    const int step = bg.pixels_per_point;
    // A line of 10 columns at 3 pixels a point ends at point 3: column 0, then three columns for
    // each of three points. Levels 100 and 130 are joined as 110, 120, 130.
    const int last_point = std::min(bg_points - 1, (static_cast<int>(line.size()) - 1) / step);
    float left = level(0);
    line[0] = saturate<std::int16_t>(left);
    for (int point = 1, column = 1; point <= last_point; ++point) {
        const float right = level(point);
        for (int n = 1; n <= step; ++n)
            line[column++] = saturate<std::int16_t>(left + (right - left) * n / step);
        left = right;
    }
}

void make_fft3_line() {
    {
        const auto held = bg_waterfall_store.lock();
        // When the store has no line to give, this one is dropped; the sums are cleared all the
        // same, so the next line starts afresh.
        if (const auto line = bg_waterfall_store.next_line(); !line.empty()) {
            fill_line(line);
            bg_waterfall_store.advance();
        }
    }
    std::ranges::fill(fft3_line_sum, 0.0F);
    fft3_line_count = 0;
    if (!fast_mode_flag)
        wake_screen();
}

/// The inverse of the power gain of the transforms between the first and the third FFT.
double inverse_gain_behind_fft1() {
    if (!second_fft_enabled())
        return 1.5 * ui.rx_rf_channels * ui.rx_rf_channels;
    double amplitude = std::ldexp(0.4, genparm[GP_FIRST_BACKWARD_FFT_ATT_N]) / fft2_size;
    if (fft2_mmx)
        amplitude *= std::ldexp(1.4, genparm[GP_SECOND_FORWARD_FFT_ATT_N]);
    // The amplitude is squared into a power first; the bandwidth reduction then doubles that power
    // once for each unit.
    return std::ldexp(amplitude * amplitude, genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION]);
}

} // namespace

void reserve_shown_spectrum(MemoryBlock& memory) {
    const std::int64_t values = ui.rx_rf_channels * bg_points;
    // The history has to be a whole number of spectra, since the running sum steps through it one
    // spectrum at a time.
    memory.add_memalloc(7, fft3_power, values * bg.fft3_avgnum);
    memory.add_memalloc(8, fft3_power_avg, values);
    memory.add_memalloc(9, newest_power, values);
    // One value a point is enough here and for the line sum, as add_heard_power folds the RF
    // channels together.
    memory.add_memalloc(17, squelch_sort_buf, bg_points);
    memory.add_memalloc(24, fft3_line_sum, bg_points);
}

void restart_shown_spectrum() {
    // The average keeps its own copies of both spans, so it must be rebuilt whenever the buffers
    // move or change length.
    average = RunningSpectrum(fft3_power, fft3_power_avg, ui.rx_rf_channels == 1 ? 1e-4F : 1e-5F);
    fft3_avg_count = fft3_line_count = fft3_squelch_count = 0;
    squelch_open_time = nvr_current_time();
    // Zero here counts as a signal just heard, so the squelch starts out open.
    transforms_since_signal = 0;
    squelch_verdicts.assign(std::size_t(fft3.size()), 1);
}

bool squelch_passes_transform(std::int64_t fft3_position) {
    return squelch_verdicts[std::size_t(fft3.index(fft3_position))] != 0;
}

void add_to_shown_spectrum(std::span<const Complex> transform, std::span<const float> bin_gain) {
    measure_power(transform, bin_gain);
    average.add(newest_power);
    fft3_avg_count = std::min<int>(fft3_avg_count + 1, bg.fft3_avgnum);
    ++transforms_since_signal;
    // An average is worth another look when a sixteenth of it is new.
    if (++fft3_squelch_count > (bg.fft3_avgnum + 8) / 16 + 1) {
        fft3_squelch_count = 0;
        review_average();
    }
    // Comes after the review, so that a signal found just now already opens the squelch for this
    // transform.
    judge_squelch();
    add_heard_power(newest_power, 0, fft3_line_sum);
    if (++fft3_line_count >= bg.waterfall_avgnum)
        make_fft3_line();
}

void set_bg_spectrum_scale() {
    const double scale = inverse_gain_behind_fft1() * inverse_fft1_gain() / fft3_size;
    baseb_power_scale = static_cast<float>(10 * scale / fft3_size);
    // Dividing by waterfall_avgnum turns the line's sum into a mean, so a new count needs the
    // scales derived again.
    bg_waterfall_line_scale = 20 * baseb_power_scale / bg.waterfall_avgnum;
    bg.yfac_power = static_cast<float>(scale / (double(bg.yzero) * bg.yzero));
    // A factor of ten in power is 10 dB, which at 0.5 dB a pixel makes 20 pixels.
    bg.yfac_log = 10 / bg.db_per_pixel;
}

} // namespace nivora
