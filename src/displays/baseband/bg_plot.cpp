#include "displays/baseband/bg_plot.h"

#include "core/base/format.h"
#include "core/params/ui.h"
#include "core/screen/button.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/redraw.h"
#include "core/screen/scale_step.h"
#include "core/threads/slots.h"
#include "displays/baseband/bg_file.h"
#include "displays/baseband/bg_layout.h"
#include "displays/baseband/bg_levels.h"
#include "displays/baseband/gain_bar_scale.h"
#include "displays/common/dot_trace.h"
#include "displays/common/plot_height.h"
#include "displays/common/waterfall_colours.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/morse/morse.h"
#include "narrowband/output/output.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace nivora {
namespace {

constexpr int KEYING_STRIP_ROWS = 3;
constexpr int LEVEL_MARKER_ROWS = 3;

struct GridLine {
    int y;
    int db;
};

std::vector<GridLine> grid;
int bg_level_marker_y = 0;

/// The plot without its dots, row after row. A dot that moves on leaves this behind.
std::vector<std::uint8_t> background;

int plot_rows() {
    return bg_spectrum_bottom - bg_spectrum_top + 1;
}

/// Where the dB figures stand in the plot.
std::vector<Button> figure_boxes;

int background_at(int x, int y) {
    if (std::ranges::any_of(figure_boxes, [=](const Button& box) { return box.contains(x, y); }))
        return COVERED; // the trace passes behind them
    return background[(y - bg_spectrum_top) * bg_xpixels() + x - bg_first_x];
}

DotTrace single_trace(background_at);
DotTracePair trace_pair(background_at);

Button gain_bar_area() {
    return {bg_left + text_width, bg_left + 7 * text_width / 2, bg_spectrum_top, bg_spectrum_bottom};
}

int gain_bar_top() {
    const double height = gain_bar_height(20 * std::log10(bg.output_gain / default_output_gain()));
    return plot_row(height * (plot_rows() - 1) + 0.5, bg_spectrum_top, bg_spectrum_bottom);
}

/// A curve hangs down from the top of the plot, on the scale of the spectrum.
void paint_curve(std::span<const float> gain, Colour colour) {
    const int step = bg.pixels_per_point;
    for (int point = 0; point < bg_points && point * step < bg_xpixels(); ++point) {
        const double rows_down = -2 * bg.yfac_log * std::log10(gain[bg_first_point + point]);
        if (rows_down < plot_rows())
            nvr_set_pixel(bg_first_x + point * step, bg_spectrum_top + saturate(rows_down), colour);
    }
}

void paint_marks() {
    for (int n = 0; n < MARK_COUNT; ++n)
        if (const auto mark = static_cast<Mark>(n); mark_in_use(mark))
            nvr_fill_box(mark_x(mark), mark_top(n), 1, mark_top(n + 1) - mark_top(n),
                         mark < MARK_BFO ? YELLOW : LIGHT_RED);
}

/// The height of one channel's curve in each column, with straight lines between the points.
std::vector<int> curve_rows(int channel) {
    const int step = bg.pixels_per_point;
    const int top = bg_spectrum_top + (morse_decoding() ? KEYING_STRIP_ROWS : 0);
    // The first of two curves lies a row higher, so that both are seen where there is no signal.
    const int bottom = bg_spectrum_bottom - (ui.rx_rf_channels - 1 - channel);
    const double scale = double{bg.yfac_power} / fft3_avg_count;
    const auto height = [&](int point) {
        return plot_height(scale * load_relaxed(fft3_power_avg[point * ui.rx_rf_channels + channel]),
                           bg.yfac_log);
    };

    std::vector<int> rows;
    float left = height(0);
    for (int point = 1; point < bg_points; ++point) {
        const float right = height(point);
        for (int n = 0; n < step && std::ssize(rows) < bg_xpixels(); ++n)
            rows.push_back(plot_row(left + (right - left) * n / step, top, bottom));
        left = right;
    }
    return rows;
}

/// Moves the foot of the spectrum, in whole dB, when the noise has left the lower part of its height.
void follow_spectrum_noise() {
    constexpr int FEWEST_AVERAGED = 4;
    const int averaged = fft3_avg_count;
    if (!bg_spectrum_follows || averaged < std::min<int>(bg.fft3_avgnum, FEWEST_AVERAGED))
        return;
    std::vector<float> power(bg_points);
    for (int point = 0; point < bg_points; ++point)
        power[point] = load_relaxed(fft3_power_avg[point * ui.rx_rf_channels]);
    const std::optional<float> floor = spectrum_noise_floor(power);
    if (!floor)
        return;
    const double range_db = plot_rows() * bg.db_per_pixel;
    const double noise_db = 10 * std::log10(double{bg.yfac_power} * *floor / averaged);
    const double change = noise_band_change(noise_db / range_db, SPECTRUM_NOISE_BAND);
    if (change == 0 || !std::isfinite(change))
        return;
    // The limits of the arrows.
    constexpr double LOWEST_FOOT_DB = -180;
    constexpr double HIGHEST_FOOT_DB = 180;
    const double old_zero = bg.yzero;
    const double foot_db = std::clamp(std::round(20 * std::log10(old_zero) - change * range_db),
                                      LOWEST_FOOT_DB, HIGHEST_FOOT_DB);
    if (!std::isfinite(foot_db) || foot_db == 20 * std::log10(old_zero))
        return;
    bg.yzero = static_cast<float>(std::pow(10.0, foot_db / 20));
    bg.yfac_power = static_cast<float>(bg.yfac_power * (old_zero / bg.yzero) * (old_zero / bg.yzero));
    lay_out_bg_plot();
    paint_bg_plot();
    show_output_gain_bar();
}

} // namespace

void lay_out_bg_plot() {
    bg.db_per_pixel = 20 * std::log10(bg.yrange) / plot_rows();
    double step = 1.3 * text_height * bg.db_per_pixel;
    adjust_scale(step);
    if (step < 1) {
        step = 1;
        bg.db_per_pixel = 0.5F / text_height;
        bg.yrange = std::pow(10.0F, 0.05F * plot_rows() * bg.db_per_pixel);
    }

    grid.clear();
    const double foot_db = 20 * std::log10(bg.yzero);
    for (double db = step * std::ceil(foot_db / step);; db += step) {
        const int y = bg_spectrum_bottom - saturate((db - foot_db) / bg.db_per_pixel);
        if (y <= bg_spectrum_top)
            break;
        grid.push_back({y, saturate_round(db)});
    }
    bg_level_marker_y = bg_spectrum_bottom - LEVEL_MARKER_ROWS;
}

void paint_bg_plot() {
    nvr_fill_box(bg_first_x, bg_spectrum_top, bg_xpixels(), plot_rows(), BLACK);
    for (const GridLine& line : grid)
        if (line.y < bg_spectrum_bottom)
            nvr_hline(bg_first_x, line.y, bg_last_x, GREEN);
    paint_curve(baseband_filter().seen_carrier, PINK);
    paint_curve(baseband_filter().seen_response, YELLOW);
    paint_marks();
    // The figures stand over their lines at the plot's left end, clear of the output-gain bar in the margin;
    // as a part of the plot's ground, the trace leaves them behind as it moves.
    const int highest_figure = bg_spectrum_top + (morse_decoding() ? KEYING_STRIP_ROWS : 0);
    figure_boxes.clear();
    for (const GridLine& line : grid) {
        const std::string figure = format("%d", line.db);
        const int y = line.y - text_height + 1;
        if (line.y >= bg_spectrum_bottom || y < highest_figure)
            continue;
        text_at_pixel(bg_first_x + 2, y, figure, GREY);
        figure_boxes.push_back(
            {bg_first_x + 2, bg_first_x + 1 + static_cast<int>(figure.size()) * text_width, y, line.y - 1});
    }
    if (output_muted)
        text_at_pixel(bg_first_x + 2, bg_spectrum_top + KEYING_STRIP_ROWS + 1, "MUTED", LIGHT_RED);

    background.resize(bg_xpixels() * plot_rows());
    nvr_get_box(bg_first_x, bg_spectrum_top, bg_xpixels(), plot_rows(), background);
    single_trace.reset();
    trace_pair.reset();

    if (bfo_in_use())
        text_at_pixel(bg_left + 6 * text_width + 2, bg_readout_y,
                      (format("BFO:%4.0f", bg.bfo_freq.load()) + "  ").substr(0, 10), GREY);
    text_at_pixel(bg_left + 16 * text_width + 2, bg_readout_y,
                  format("filter bw:%4.0f Hz ", baseband_filter().passband * bg_hz_per_point), GREY);
    request_redraw(redraw_bg_spectrum);
    request_redraw(redraw_bg_buttons); // in a narrow window some lie on the read-outs
    if (rx_mode == RX_MODE_SSB)
        request_redraw(redraw_listening_freq);
}

void show_bg_bfo() {
    const ScreenPause pause;
    paint_bg_plot();
}

void show_output_gain_bar() {
    const Button bar = gain_bar_area();
    const int width = bar.x2 - bar.x1 + 1;
    nvr_fill_box(bar.x1, bar.y1, width, plot_rows(), BLACK);
    squelch_open = SQUELCH_UNKNOWN; // its indicator lies on the bar
    if (output_muted)
        return;

    // The bar goes behind the squelch indicator.
    const int top = gain_bar_top();
    std::vector<std::uint8_t> pixels(width * (bar.y2 - top + 1));
    nvr_get_box(bar.x1, top, width, bar.y2 - top + 1, pixels);
    std::ranges::replace(pixels, BLACK, DARK_RED);
    nvr_put_box(bar.x1, top, width, bar.y2 - top + 1, pixels);
}

float output_gain_at_row(int y) {
    const double height = std::clamp((bg_spectrum_bottom - y) / (plot_rows() - 1.0), 0.0, 1.0);
    return static_cast<float>(default_output_gain() * std::pow(10.0, gain_bar_db(height) / 20));
}

bool on_output_gain_bar(int x, int y) {
    return gain_bar_area().contains(x, y);
}

void draw_bg_spectrum() {
    if (fft3_avg_count == 0)
        return;
    follow_spectrum_noise();
    const std::vector<int> first = curve_rows(0);
    const std::vector<int> second = ui.rx_rf_channels == 2 ? curve_rows(1) : std::vector<int>{};
    for (int column = 0; column < std::ssize(first); ++column) {
        // One channel is a line: each column reaches to the row next to the one before, so that a carrier
        // narrower than a column stands as a stroke above the noise and not as a dot that jumps about.
        const int y = first[column];
        const int before = column > 0 ? first[column - 1] : y;
        if (second.empty())
            single_trace.plot_run(bg_first_x + column, before < y ? before + 1 : y,
                                  before > y ? before - 1 : y, WHITE);
        else
            trace_pair.plot(bg_first_x + column, first[column], second[column]);
    }
}

void draw_bg_keying_strip() {
    constexpr float MAX_RANGE = 100;
    std::vector<float> power;
    for (const float& bin : cw_spectrum)
        power.push_back(load_relaxed(bin));
    // The lowest tenth holds the carrier, which would take up the whole scale.
    const std::size_t first_scaled = power.size() / 10 + 1;
    if (power.size() <= first_scaled)
        return;
    const auto [weakest, strongest] = std::ranges::minmax(std::span(power).subspan(first_scaled));
    if (!(weakest > 0))
        return;
    const float floor = std::max(weakest, strongest / MAX_RANGE);

    const int step = bg.pixels_per_point;
    const int centre = (bg_first_x + bg_last_x) / 2 + 1 + step / 2;
    for (int bin = 0; bin < std::ssize(power) && centre + (bin + 1) * step <= bg_last_x; ++bin) {
        const Colour colour =
            waterfall_colour(LAST_COLOUR_STEP * std::log(power[bin] / floor) / std::log(strongest / floor));
        for (const int x : {centre - bin * step, centre + bin * step})
            nvr_fill_box(x, bg_spectrum_top, step, KEYING_STRIP_ROWS, colour);
    }
}

void draw_cw_mark(CwMark mark, std::string_view text, Colour colour) {
    // On the row under the keying strip, at the right end of the plot: the end mark, the count of elements
    // and the passes, side by side, so that none of them lies on another window.
    constexpr int END_MARK_PIXELS = 50;
    constexpr int PASS_COLUMNS = 10; // "WIDE OK" and three digits
    constexpr int COUNT_COLUMNS = 5; // four digits and a blank
    const int y = bg_spectrum_top + KEYING_STRIP_ROWS + 1;
    if (y + text_height > bg_spectrum_bottom)
        return;
    const int passes_x = bg_last_x - PASS_COLUMNS * text_width;
    const int count_x = passes_x - COUNT_COLUMNS * text_width;
    switch (mark) {
    case CwMark::PASSES:
        if (passes_x >= bg_first_x)
            text_at_pixel(passes_x, y, text.substr(0, PASS_COLUMNS), colour);
        break;
    case CwMark::ELEMENTS:
        if (count_x >= bg_first_x)
            text_at_pixel(count_x, y, text.substr(0, COUNT_COLUMNS - 1), colour);
        break;
    case CwMark::END: {
        const int left = std::max(count_x - text_width - END_MARK_PIXELS, bg_first_x);
        if (left < count_x - text_width)
            nvr_fill_box(left, y, count_x - text_width - left, text_height - 1, colour);
        break;
    }
    }
}

void show_bg_output_level() {
    const auto marker = [](Colour colour) {
        nvr_fill_box(bg_left + 2, bg_level_marker_y, text_width / 2, LEVEL_MARKER_ROWS, colour);
    };
    const float height = (plot_rows() - 3) * da_output_peak.exchange(0) / da_max_amplitude;
    marker(BLACK);
    bg_level_marker_y = plot_row(height + 1, bg_spectrum_top, bg_spectrum_bottom);
    const bool clipping = bg_level_marker_y <= bg_spectrum_top + LEVEL_MARKER_ROWS;
    marker(height < 1 ? LIGHT_GREEN : clipping ? LIGHT_RED : GREY);
}

} // namespace nivora
