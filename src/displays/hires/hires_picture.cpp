/*
 * Draws the curve's area with its scales, margins and buttons. A full redraw forgets the old
 * picture, works out the decibel scale and its lines, and paints everything from the back to the
 * front; later calls change single columns or dots. What lies behind the dots is never stored:
 * background() derives it from `picture` and the layout, and both the traces and the column
 * repainting rely on it. So `picture` must be up to date before a column is repainted. The first
 * bin shown ties frequencies to columns and is also read by other threads.
 */
#include "displays/hires/hires_graph.h"

#include "core/base/format.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/num_entry.h"
#include "core/screen/text.h"
#include "displays/common/dot_trace.h"
#include "displays/common/freq_scale.h"
#include "displays/common/plot_height.h"
#include "displays/common/waterfall_colours.h"
#include "displays/hires/hires_layout.h"
#include "displays/hires/hires_power.h"
#include "narrowband/afc/afc.h"
#include "narrowband/narrowband_thread.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

#include <algorithm>
#include <utility>

// The area of the curve: scale lines, cursor and AFC marker behind it, and the margins on either side.
namespace nivora {
namespace {

constexpr int NOWHERE = -1;
const HiresLayout& layout = hg_layout;

struct ScaleLine {
    int y;
    double db;
};

struct Picture {
    HgDbScale scale;
    std::vector<ScaleLine> lines;
    int cursor_x = NOWHERE;
    int afc_marker_x = NOWHERE;
    Colour afc_marker_colour = BLACK;
};

Picture picture;
Shared<int> hg_first_bin;
Shared<int> hg_first_x; // layout.first_x, for other threads

double hg_hz_per_point() {
    return static_cast<double>(timf2_sampling_speed) / fft2_size;
}

int column_of(double hz) {
    // Rounds to the nearest column and holds strays at the curve's ends. At 10 Hz a point, with
    // first bin 300 and first_x 50, 4003 Hz gives 100.8, cut to 100, so column 150.
    return layout.first_x + clamp_to_int(hz / hg_hz_per_point() - hg_first_bin + 0.5, 0, layout.points);
}

int area_top() {
    return hg.ytop + text_height + 4;
}

int background(int x, int y) {
    // The order of the tests decides what is in front: buttons, AFC marker, cursor, scale lines,
    // then black.
    if (layout.covers(x, y))
        return COVERED;
    // The marker takes the lower half only, so that the cursor shows where they meet.
    if (x == picture.afc_marker_x && 2 * y > area_top() + layout.spectrum_bottom)
        return picture.afc_marker_colour;
    if (x == picture.cursor_x)
        return DARK_GREY;
    return std::ranges::count(picture.lines, y, &ScaleLine::y) != 0 ? RED : BLACK;
}

DotTrace single_trace(background);
DotTracePair twin_trace(background);

void repaint_column(int x) {
    if (x == NOWHERE)
        return;
    for (int y = area_top(); y <= layout.spectrum_bottom; ++y)
        if (const int colour = background(x, y); colour != COVERED)
            nvr_set_pixel(x, y, colour);
    // The loop above has wiped the dots in this column, so the traces have to put theirs back
    // afterwards.
    single_trace.redraw(x);
    twin_trace.redraw(x);
}

void move_upright(int& drawn_x, int x) {
    // `drawn_x` is a field of `picture` that background() reads. It has to hold the new column
    // before the old one is repainted, or the upright would be painted there again.
    repaint_column(std::exchange(drawn_x, x));
    repaint_column(x);
}

void draw_hg_cursor() {
    if (const double hz = mix1_freq[0]; hz >= 0)
        move_upright(picture.cursor_x, column_of(hz));
}

std::vector<ScaleLine> scale_lines(const HgDbScale& scale) {
    std::vector<ScaleLine> lines;
    for (int i = 0;; ++i) {
        // Each row is computed from `i` and not from the previous row, so rounding errors do not
        // add up. With 5 dB a step and 0.25 dB a pixel, lines are 20 pixels apart. The loop ends
        // only because both values are positive.
        const int y = layout.spectrum_bottom - saturate_round(i * scale.step / scale.db_per_pixel);
        if (y < layout.curve_top)
            return lines;
        lines.push_back({y, scale.bottom + i * scale.step});
    }
}

/// Only whole decibels of two characters get a label.
void draw_label(const ScaleLine& line) {
    const int top = line.y - text_height / 2 + 2;
    const double db = std::round(line.db);
    // Matters for steps below 1 dB. With a step of 0.5, the line at 3.5 is 0.5 from a whole
    // number, which is not under 0.25, so it gets no label; 4.0 does.
    const bool whole = std::abs(line.db - db) < 0.5 * picture.scale.step;
    if (whole && db >= -9 && db <= 99 && top > layout.dumb_percent.y2 &&
        line.y + 2 * text_height <= hg.ybottom)
        text_at_pixel(hg.xleft + 2, top, format("%2d", static_cast<int>(db)));
}

/// The colour that each level has in the main waterfall.
void draw_colour_bar() {
    // Stops a text row below curve_top, because the right-hand percentage lies there.
    for (int y = layout.spectrum_bottom; y > layout.curve_top + text_height; --y) {
        const double db = picture.scale.bottom + (layout.spectrum_bottom - y) * picture.scale.db_per_pixel;
        nvr_hline(layout.last_x() + 1, y, hg.xright - 1,
                  waterfall_colour((db - wg.wat_db_zero) * wg.wat_db_gain));
    }
}

/// Painted behind the labels.
void draw_sn_bar(int x1, int x2, float ratio, Colour colour) {
    for (int y = std::max(layout.sn.y_of(ratio), layout.dumb_percent.y2 + 1); y <= layout.sn.bottom; ++y)
        for (int x = x1; x <= x2; ++x)
            if (nvr_get_pixel(x, y) == BLACK)
                nvr_set_pixel(x, y, colour);
}

void show_number(const Button& button, const std::string& label) {
    // Clears the old digits first.
    nvr_fill_box(button.x1, button.y1, button.x2 - button.x1, button.y2 - button.y1, BLACK);
    show_button(button, label);
}

} // namespace

double hg_freq_at(int x) {
    // The inverse of column_of() for columns of the curve, without its rounding and clamping.
    return (hg_first_bin + x - layout.first_x) * hg_hz_per_point();
}

int hg_bin_at(int x) {
    // Uses the shared copy of the first column, as other threads may call this while the layout
    // belongs to the screen thread.
    return hg_first_bin + x - hg_first_x;
}

void reset_hg_picture() {
    hg_first_x = layout.first_x;
    picture = {};
    single_trace.reset();
    twin_trace.reset();
    // A new layout may have more points than the last. Lowering the first bin keeps first bin plus
    // points within one transform, which the summing in hires_power.cpp depends on.
    hg_first_bin = std::min<int>(hg_first_bin, fft2_size - layout.points);
}

void make_hg_freq_scale() {
    show_number(layout.avgnum, format("%4d", hg.spek_avgnum.load()));
    if (const double hz = mix1_freq[0]; hz >= 0) {
        // Centres the listening frequency as far as the transform allows. With 8192 bins and 600
        // points, bin 4000 gives first bin 3700; bin 100 gives 0, and the cursor then sits left of
        // the middle. It is set before the scale and cursor are drawn because both read it.
        hg_first_bin =
            clamp_to_int(hz / hg_hz_per_point() - 0.5 * layout.points, 0, fft2_size - layout.points);
        draw_freq_scale(layout.avgnum.x2, hg.xright, hg.ytop, layout.first_x, hg_freq_at(layout.first_x),
                        hg_hz_per_point());
        draw_hg_cursor();
    }
    show_num_entry();
}

void make_hg_db_scale() {
    // Has to come first: it empties `picture`, which the next lines fill again. The AFC marker's
    // column is forgotten too, so the next draw_hg_afc_marker() with a valid frequency paints it
    // anew.
    reset_hg_picture();
    picture.scale = HgDbScale::make(hg.spek_zero, hg.spek_gain, layout.spectrum_bottom - hg.ytop);
    picture.lines = scale_lines(picture.scale);

    nvr_fill_box(hg.xleft + 1, area_top(), hg.width() - 1, layout.spectrum_bottom - area_top() + 1, BLACK);
    for (const ScaleLine& line : picture.lines)
        nvr_hline(layout.first_x, line.y, layout.last_x(), RED);
    draw_colour_bar();
    // Uses picture.lines for its labels, so the lines must be ready by now.
    show_hg_level_bars();
    show_sellim_buttons();
    show_number(layout.gain, format("%3d", hg.spek_gain.load()));
    show_number(layout.zero, format("%3d", hg.spek_zero.load()));
    show_hg_map65_buttons();
    draw_hg_cursor();
    show_num_entry();
}

void draw_hg_spectrum() {
    if (mix1_freq[0] <= 0 || baseband_state == BASEBAND_IDLE)
        return;
    const int transforms = hg.spek_avgnum;
    // Makes the power at the bottom of the scale equal to 1. A bottom of 20 dB divides by 100.
    const double hg_power_scale = hg_power_unit(transforms) / std::pow(10, 0.1 * picture.scale.bottom);
    const auto row_of = [&](float power) {
        const float height = plot_height(power * hg_power_scale, 10 / picture.scale.db_per_pixel);
        return plot_row(height, layout.curve_top, layout.spectrum_bottom);
    };

    int x = layout.first_x;
    // Returns one entry for each of layout.points columns, so `x` stays on the curve. With one
    // channel the second value is 0 and is not drawn.
    for (const auto [main, orthogonal] : hg_power_shown(hg_first_bin, layout.points, transforms)) {
        if (ui.rx_rf_channels == 1)
            single_trace.plot(x++, row_of(main), WHITE);
        else
            twin_trace.plot(x++, row_of(main), row_of(orthogonal));
    }
}

void draw_hg_afc_marker() {
    const double hz = afc_tracked_freq;
    const Colour colour = afc_status_colour;
    if (hz < 0 || (column_of(hz) == picture.afc_marker_x && colour == picture.afc_marker_colour))
        return;
    // Stored before the move, since background() takes the marker's colour from here. A change of
    // colour alone also repaints the column.
    picture.afc_marker_colour = colour;
    move_upright(picture.afc_marker_x, column_of(hz));
}

void show_hg_level_bars() {
    const int top = layout.dumb_percent.y2 + 1;
    // A very low window may leave no rows under the read-out.
    if (top > layout.sn.bottom)
        return;
    // Without this, a bar that has become shorter would leave its old top behind.
    nvr_fill_box(hg.xleft + 1, top, 2 * text_width + 1, layout.sn.bottom - top + 1, BLACK);
    std::ranges::for_each(picture.lines, draw_label);
    draw_sn_bar(hg.xleft + 1, hg.xleft + text_width, hg.sellim_fft1_sn, BLUE);
    draw_sn_bar(hg.xleft + text_width + 2, hg.xleft + 2 * text_width + 1, hg.sellim_fft2_sn, DARK_RED);
}

void show_hg_map65_buttons() {
    if (!layout.map65_gain.exists())
        return;
    show_number(layout.map65_gain, format("%2d", hg.map65_gain.load()));
    show_number(layout.map65_strong, format("%d", hg.map65_strong.load()));
}

void show_sellim_buttons() {
    for (std::size_t i = 0; i < sellim_switches.size(); ++i)
        show_number(layout.sellim[i], format("%d", (hg.*sellim_switches[i].setting).load()));
}

} // namespace nivora
