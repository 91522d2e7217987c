/*
 * Draws the main spectrum: level scale, markers, power dots, the curves of the correlation and
 * those of TX TEST. lay_out must come first, since it sets the scale and forgets what was on the
 * screen. Each `draw` then moves the markers and plots the dots, and on the way may shift the foot
 * of the scale to follow the noise. background() is the one place that knows what lies beneath the
 * dots, and whatever is erased is restored through it. TX TEST takes a path of its own with
 * connected lines.
 */
#include "displays/waterfall/spectrum_plot.h"

#include "core/base/format.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "displays/common/noise_levels.h"
#include "displays/common/plot_height.h"
#include "displays/waterfall/wg_record.h"
#include "transmitter/txtest/txtest.h"
#include "wideband/first_fft/passband.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/rx_run.h"
#include "wideband/spectrum_average.h"
#include "wideband/waterfall_axis.h"

#include <cmath>
#include <optional>

namespace nivora {
namespace {

/// TX TEST draws what is fainter than this on the bottom row.
constexpr float TX_TEST_FLOOR = 0.5F;

float average_power(int bin) {
    return fft1_sums.fft1_avg_power[bin];
}

void write_right_aligned(int text_row, const std::string& text) {
    const int width = static_cast<int>(text.size()) * text_width;
    text_at_pixel(std::max(wg.xright - width - 2, 0), wg.yborder + text_row * text_height, text);
}

/// The power in the baseband filter over that which is common to both channels.
double power_over_correlation(const SpectrumColumns& columns, int transforms) {
    const auto [first, last] = correlation_bins();
    double power = 0;
    double correlated = 0;
    for (int bin = first; bin <= last; ++bin) {
        power += fft1_sums.fft1_avg_power[bin];
        correlated += std::abs(fft1_sums.fft1_xlong[bin]);
    }
    const double bins = columns.bins_per_column();
    // The shown powers come from triangles whose weights add up to the square of the bins per
    // column, so a plain sum over bins needs that factor to match them. The long sum is divided by
    // its number of transforms. Without any correlation the result is not finite, and the caller
    // shows dashes.
    return power * wg_spectrum_scale() * bins * bins / (correlated / transforms * wg_power_scale);
}

} // namespace

std::pair<int, int> correlation_bins() {
    const int centre = saturate(mix1_freq[0] / fft1_hz_per_bin);
    const int reach = saturate(bg_filter_half_width() / fft1_hz_per_bin);
    // Limited to bins that exist. With 50 Hz per bin, a frequency of 10000 Hz and a half width of
    // 1000 Hz give the bins 180 to 220.
    return {std::max(centre - reach, 0), std::min(centre + reach, fft1_size - 1)};
}

void SpectrumPlot::lay_out(const Button& button) {
    button_ = button;
    draw_scale();
    // follow_noise counts from here, so that it judges only averages made since this layout.
    averages_at_lay_out_ = wg_average_count;
    noise_off_scale_ = false;

    // With no marker on record, the next move_markers finds a difference for each marker in view
    // and paints it.
    net_marker_shown_x_.fill(NO_MARKER);
    std::ranges::fill(marker_shown_x, NO_MARKER);
    tx_test_.reset();
    for (DotTrace* trace : {&power_, &cross_power_, &long_cross_power_})
        trace->reset();
    // The dots start on the bottom row, in place until the first average is drawn. TX TEST has no
    // dots.
    for (int x = wg_first_x; x <= wg_last_x && rx_mode != RX_MODE_TXTEST; ++x)
        power_.plot(x, row(0), WHITE);
}

void SpectrumPlot::draw_scale() {
    const DbScale scale = lay_out_db_scale(wg.yborder, wg.ybottom, wg.yzero, wg.yrange, text_height);
    // A scale of 0.25 dB per pixel gives 40 pixels for 10 dB.
    pixels_per_10db_ = 10 / scale.db_per_pixel;
    step_db_ = scale.step;
    scale_first_x_ = std::min<int>(wg_first_x + scale.decimals * text_width, wg_last_x);
    // Rows with a scale line are marked here so that background() can answer for a pixel without
    // searching the lines. The labels are kept for move_foot, which has to erase them.
    scale_rows_.assign(screen_height, false);
    labels_.clear();
    for (const auto& [y, label] : scale.lines) {
        const Label place{wg.xleft + text_width / 2, y - text_height / 2 + 2,
                          static_cast<int>(label.size()) * text_width};
        text_at_pixel(place.x, place.y, label);
        labels_.push_back(place);
        nvr_hline(scale_first_x_, y, wg_last_x, BLUE);
        scale_rows_[y] = true;
    }
}

/// Moves the foot, in whole dB, when the noise floor of the shown powers has left the lower part of the
/// height. An average that is not yet full would show the noise too low.
void SpectrumPlot::follow_noise(std::span<const float> powers) {
    constexpr double BELOW_THE_FOOT = 0.02;
    constexpr double AT_THE_TOP = 0.95;
    const std::optional<float> floor = spectrum_noise_floor(powers);
    const int rows = wg.ybottom - wg.yborder - 2;
    if (!floor || rows <= 0 || wg_average_count - averages_at_lay_out_ < wg_sum_count)
        return;
    // 200 rows at 40 pixels per 10 dB span 50 dB. `place` is the noise floor as a fraction of that
    // height, 0 at the foot and 1 at the top.
    const double range_db = rows * 10 / pixels_per_10db_;
    const double place = 10 * std::log10(wg_spectrum_scale() * *floor) / range_db;
    // Set before the test of wg_spectrum_follows, so the flag is right even when the foot is not
    // allowed to move.
    noise_off_scale_ = place < BELOW_THE_FOOT || place > AT_THE_TOP;
    const double change = noise_band_change(place, SPECTRUM_NOISE_BAND);
    if (!wg_spectrum_follows || change == 0 || !std::isfinite(change))
        return;
    // A foot on a line of the scale keeps the lines, and their labels, where they were; the band is wide
    // enough for that unless the lines lie far apart.
    const double old_foot_db = 20 * std::log10(double{wg.yzero});
    // Raising the noise on the screen means lowering the foot: a change of 0.1 in a range of 50 dB
    // takes the foot down by 5 dB.
    const double wanted_db = old_foot_db - change * range_db;
    const double on_a_line_db = std::round(wanted_db / step_db_) * step_db_;
    const double place_then = place + (old_foot_db - on_a_line_db) / range_db;
    const bool keeps_lines =
        place_then >= SPECTRUM_NOISE_BAND.low && place_then <= SPECTRUM_NOISE_BAND.high && step_db_ >= 1;
    // The nearest scale line is taken only if the noise would then lie within the band and the
    // lines are at least 1 dB apart. Otherwise the foot goes to the nearest whole dB.
    const double foot_db = keeps_lines ? on_a_line_db : std::round(wanted_db);
    const auto yzero = static_cast<float>(std::pow(10.0, foot_db / 20));
    if (valid_db_scale(yzero, wg.yrange))
        move_foot(yzero);
}

/// Draws the scale anew for another foot; the dots follow at the next draw.
void SpectrumPlot::move_foot(float yzero) {
    const auto hold = hold_screen();
    // The old labels must go before draw_scale replaces the list. They are blackened as a whole,
    // and the part that lies within the plot then gets its background back.
    for (const Label& label : labels_) {
        nvr_fill_box(label.x, label.y, label.width, text_height, BLACK);
        paint_background(label.x, label.x + label.width - 1, label.y, label.y + text_height - 1);
    }
    // draw_scale overwrites the marks, so a copy is needed to find the rows where a line came or
    // went. Only those are repainted.
    const std::vector<bool> old_rows = scale_rows_;
    wg.yzero = yzero;
    // Tied to yzero and therefore set along with it; an old factor would put the curves at the
    // wrong height on the new scale.
    wg_power_scale = static_cast<float>(0.25 / yzero / yzero);
    draw_scale();
    for (int y = wg.yborder + 1; y < wg.ybottom; ++y)
        if (old_rows[y] != scale_rows_[y])
            paint_background(wg_first_x, wg_last_x, y, y);
    // The repainted background has wiped out dots of all three traces.
    for (int x = wg_first_x; x <= wg_last_x; ++x)
        for (const DotTrace* trace : {&power_, &cross_power_, &long_cross_power_})
            trace->redraw(x);
}

void SpectrumPlot::repaint_rows(int y1, int y2) const {
    paint_background(wg_first_x, wg_last_x, y1, y2);
    for (int x = wg_first_x; x <= wg_last_x; ++x)
        for (const DotTrace* trace : {&power_, &cross_power_, &long_cross_power_})
            trace->redraw(x);
}

void SpectrumPlot::paint_background(int x1, int x2, int y1, int y2) const {
    // Clipped to the inside of the plot, so callers may pass a box that reaches beyond it. Pixels
    // under the button are left untouched.
    for (int y = std::max(y1, wg.yborder + 1); y <= std::min(y2, wg.ybottom - 1); ++y)
        for (int x = std::max<int>(x1, wg_first_x); x <= std::min<int>(x2, wg_last_x); ++x)
            if (const int colour = background(x, y); colour != COVERED)
                nvr_set_pixel(x, y, colour);
}

void SpectrumPlot::draw() {
    wg_average_shown = wg_average_count;
    const SpectrumColumns columns{stored_zoom(), wg_xpixels, fft1_first_bin, fft1_last_bin};
    if (rx_mode == RX_MODE_TXTEST)
        return draw_tx_test_spectrum(columns);
    // Markers go first: repainting their columns restores only the power dots, and
    // draw_correlation, when it is on, redraws all the traces afterwards.
    move_markers();
    draw_dots(columns);
    if (correlation_on)
        draw_correlation(columns);
}

int SpectrumPlot::background(int x, int y) const {
    // The order of the tests is the order of layers: the button covers everything, then come the
    // network markers, the mixer markers and the scale lines. Where two mixer markers share a
    // column, the lower channel gives the colour.
    if (button_.contains(x, y))
        return COVERED;
    if (net_sends() && std::ranges::count(net_marker_shown_x_, x) > 0)
        return BROWN;
    for (int channel = 0; channel < genparm[GP_FIRST_MIXER_NO_OF_CHANNELS]; ++channel)
        if (marker_shown_x[channel] == x)
            return channel == 0 ? PALE_GREEN : BLUE;
    return scale_rows_[y] && x >= scale_first_x_ ? BLUE : BLACK;
}

float SpectrumPlot::height(double shown_power) const {
    return plot_height(shown_power, pixels_per_10db_);
}

int SpectrumPlot::row(float height) const {
    return plot_row(height, wg.yborder + 1, wg.ybottom - 1);
}

void SpectrumPlot::move_markers() {
    const auto move = [this](auto& shown_x, int new_x) {
        const int old_x = shown_x;
        if (old_x == new_x)
            return;
        // The new place is recorded before the repainting, because background() reads it. The old
        // column is painted from all the markers, so another one standing there stays visible.
        shown_x = new_x;
        repaint_column(old_x);
        repaint_column(new_x);
    };
    for (int channel = 0; channel < genparm[GP_FIRST_MIXER_NO_OF_CHANNELS]; ++channel)
        move(marker_shown_x[channel], wg_marker_x[channel]);
    for (int client = 0; client < MAX_NET_FREQS && net_sends(); ++client)
        move(net_marker_shown_x_[client], net_marker_x[client]);
}

void SpectrumPlot::repaint_column(int x) const {
    // This also takes care of NO_MARKER and of markers outside the shown range.
    if (x < wg_first_x || x > wg_last_x)
        return;
    for (int y = wg.yborder + 1; y < wg.ybottom; ++y)
        if (const int colour = background(x, y); colour != COVERED)
            nvr_set_pixel(x, y, colour);
    power_.redraw(x);
}

void SpectrumPlot::draw_dots(const SpectrumColumns& columns) {
    const auto is_strong = [](int bin) {
        // An empty mask counts as no strong bins.
        return !fft1_strong_mask.empty() && load_relaxed(fft1_strong_mask[bin]) != 0;
    };
    // The heights are worked out first, all together, for the bins that the walk will ask for.
    step_powers_.clear();
    // This walk plots nothing; it only collects one power for each call of its first function, in
    // the order in which the second walk will ask again.
    columns.walk(
        [&](int bin) {
            step_powers_.push_back(columns.triangle_sum(bin, average_power));
            return 0.0F;
        },
        [](int, float, int) {});
    follow_noise(step_powers_);
    // Taken after follow_noise, which may have moved the foot and changed the scale factors.
    const double scale = wg_spectrum_scale();
    for (float& power : step_powers_)
        power = static_cast<float>(scale * power);
    step_heights_.resize(step_powers_.size());
    plot_heights(step_powers_, pixels_per_10db_, step_heights_);
    std::size_t step = 0;
    const auto hold = hold_screen();
    // Each call takes the next stored height. This holds only while both walks use the same
    // `columns`, so that they make the same calls in the same order.
    columns.walk([&](int) { return step_heights_[step++]; },
                 [&](int column, float height, int bin) {
                     // One strong bin under the triangle is enough to turn the dot red.
                     const bool strong = columns.triangle_sum(bin, is_strong) > 0;
                     power_.plot(wg_first_x + column, row(height), strong ? LIGHT_RED : WHITE);
                 });
}

void SpectrumPlot::draw_correlation(const SpectrumColumns& columns) {
    const RxRunPeek run; // the long sum belongs to the run, which may have ended
    if (!run)
        return;
    const int transforms = run->sums.fft1_xlong_count;
    write_right_aligned(1, format("%d", transforms));
    if (mix1_freq[0] > 0) {
        // The ratio is not finite when nothing has been summed yet, and dashes are written instead
        // of a number.
        const double db = 10 * std::log10(power_over_correlation(columns, transforms));
        write_right_aligned(2, std::isfinite(db) ? format("%6.2f", db) : "------");
    }

    const auto draw_trace = [&](DotTrace& trace, Colour colour, auto spectrum, double scale) {
        const auto magnitude = [&](int bin) { return std::abs(spectrum[bin]); };
        columns.walk(
            [&](int bin) { return height(scale * columns.column_sum(bin, magnitude)); },
            [&](int column, float height, int) { trace.plot(wg_first_x + column, row(height), colour); });
    };
    const double bins = columns.bins_per_column();
    // A column sum has weights that add up to the number of bins, a triangle to its square; the
    // extra factor puts this curve on the same level as the power dots. With 4 bins, 4 times 4
    // matches 1+2+3+4+3+2+1 = 16.
    draw_trace(cross_power_, YELLOW, fft1_sums.fft1_xavg, wg_spectrum_scale() * bins);
    // The long sum is left out when a bin is wider than one pixel. Its scale holds the number of
    // transforms, since the sum grows with each of them.
    if (columns.zoom.pixels_per_xpoint <= 1)
        draw_trace(long_cross_power_, LIGHT_GREEN, fft1_sums.fft1_xlong,
                   wg_power_scale / (bins * transforms));

    // A dot that has moved away may have taken that of another curve with it.
    for (int x = wg_first_x; x <= wg_last_x; ++x)
        for (const DotTrace* trace : {&power_, &cross_power_, &long_cross_power_})
            trace->redraw(x);
}

void SpectrumPlot::draw_tx_test_spectrum(const SpectrumColumns& columns) {
    const double scale = wg_spectrum_scale();
    LineTraces::Curve spectrum{WHITE, std::vector(screen_width, LineTraces::NO_POINT)};
    columns.walk(
        [&](int bin) {
            const float power = columns.triangle_sum(bin, average_power);
            return power > TX_TEST_FLOOR ? height(scale * power) : 0;
        },
        [&](int column, float height, int) { spectrum.rows[wg_first_x + column] = row(height); });
    // Later curves cover earlier ones, so the average power lies on top and the spectrum at the
    // bottom.
    tx_test_.show({spectrum, tx_test_curve(txtest_peak_smooth, LIGHT_RED), tx_test_curve(txtest_peak, YELLOW),
                   tx_test_curve(txtest_avg_power, LIGHT_GREEN)});
}

LineTraces::Curve SpectrumPlot::tx_test_curve(std::span<const float> powers, Colour colour) const {
    LineTraces::Curve curve{colour, std::vector(screen_width, LineTraces::NO_POINT)};
    const int last_slice = std::min<int>(txtest_slices, powers.size()) - 1;
    const auto slice_height = [&](int slice) {
        // The interpolation below asks for the slice after the current one; at the last slice it
        // gets the last one again instead of reading past the end.
        const float power = load_relaxed(powers[std::min(slice, last_slice)]);
        return power > TX_TEST_FLOOR ? height(power) : 0;
    };
    for (int x = std::max<int>(txtest_first_x, wg_first_x); x <= wg_last_x; ++x) {
        const float position = static_cast<float>(x - txtest_first_x) / txtest_slice_pixels;
        // The curve ends after the last slice, and the columns to its right keep NO_POINT. With no
        // slices last_slice is -1, so the loop stops at once. The negated test also catches a
        // position that is not a number.
        if (!(position >= 0 && position <= static_cast<float>(last_slice)))
            break;
        const int slice = saturate(position);
        // With 4 pixels per slice, a column 9 pixels to the right is at 2.25, a quarter of the way
        // from slice 2 to slice 3.
        curve.rows[x] = row(std::lerp(slice_height(slice), slice_height(slice + 1), position - slice));
    }
    return curve;
}

void erase_wg_correlation_count(int count) {
    // Overwrites the number with as many spaces as it has digits. `count` must therefore have as
    // many digits as the number on the screen; 120 clears three characters.
    write_right_aligned(1, std::string(format("%d", count).size(), ' '));
}

} // namespace nivora
