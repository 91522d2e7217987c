/*
 * Turns the ring of meter points into a running chart, a bar or a few lines of statistics.
 * `lay_out` fixes the geometry, `redraw` paints everything from it, and `draw_new_points` adds the
 * waiting points one column at a time. What links them is `next_x_`, the column of the point at
 * the reader's position, so the two must move together. Levels are in bels: the scale takes them
 * as they are, and the statistics multiply by 10 for dB.
 */
#include "displays/meter/meter_chart.h"

#include "core/base/format.h"
#include "core/params/genparm.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "narrowband/baseband/measurements.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr Colour BAR_COLOUR = 52;
constexpr int LABEL_COLUMNS = 7;

using Position = Ring<float, 1>::Position;

float meter_level(MeterTrack track, Position position, int channel) {
    return load_relaxed(meter_points.item(position, track)[channel]);
}

Colour mean_colour(int channel) {
    return ui.rx_rf_channels == 1 ? YELLOW : channel == 0 ? LIGHT_CYAN : LIGHT_RED;
}

Colour peak_colour(int channel) {
    return ui.rx_rf_channels == 1 ? WHITE : channel == 0 ? LIGHT_GREEN : LIGHT_MAGENTA;
}

/// dB.
struct Spread {
    double mean = 0;
    double deviation = 0;
};

// The deviation needs the mean, hence two passes. `count` must be at least 1, which `statistics`
// checks. Levels of 6.0 and 6.2 bels give a mean of 61 dB and a deviation of 1 dB.
Spread spread_of(Position first, int count, int channel) {
    Spread spread;
    for (Position point = first; point < first + count; ++point)
        spread.mean += 10.0 * meter_level(METER_MEAN, point, channel) / count;
    double squares = 0;
    for (Position point = first; point < first + count; ++point)
        squares += std::pow(10.0 * meter_level(METER_MEAN, point, channel) - spread.mean, 2);
    spread.deviation = std::sqrt(squares / count);
    return spread;
}

// One infinite level makes the mean infinite and the deviation not a number; dashes stand for
// either.
std::string figure(const char* name, double value, const char* unit) {
    return std::isfinite(value) ? format("%s %.4f%s", name, value, unit) : format("%s ------%s", name, unit);
}

} // namespace

// The reader moves to the write position, which skips older points, and with the history at 0 a
// repaint does not fetch them either.
void MeterChart::start() {
    meter_points.reader(METER_CHART).move_to(meter_points.written());
    history_ = 0;
    log_.start(genparm[GP_METER_TXT_AVERAGES]);
}

void MeterChart::lay_out() {
    area_ = mg;
    scale_ = MeterScale(mg, text_height);
    // The labels take 7 columns, so at this limit 5.5 are left for the curve.
    narrow_ = mg.width() < 12.5 * text_width;
    first_x_ = mg.xleft + LABEL_COLUMNS * text_width;
    last_x_ = mg.xright - 1;
}

// With the reader at 1000 and `next_x_` at 300, column 290 holds point 990. The column `next_x_`
// itself gives the point about to be drawn.
std::int64_t MeterChart::position_at(int x) const {
    return meter_points.reader(METER_CHART).position() - (next_x_ - x);
}

void MeterChart::redraw() {
    nvr_fill_box(area_.xleft + 1, area_.ytop + 1, area_.width() - 1, area_.height() - 1, BLACK);
    draw_scale();
    if (narrow_)
        return;
    draw_buttons_();
    // With 600 columns and a long history, 480 are filled again and 120 stay free; with 50 valid
    // points, 50 are filled.
    next_x_ = first_x_ + std::min(history_, 4 * (last_x_ - first_x_) / 5);
    for (int x = first_x_; x < next_x_; ++x)
        draw_point(x);
}

void MeterChart::draw_scale() const {
    const int half_row = text_height / 2;
    const std::size_t room = (area_.width() - 3) / text_width;
    for (const auto& [y, label] : scale_.lines()) {
        if (!narrow_)
            nvr_hline(first_x_, y, last_x_, DARK_CYAN);
        // Labels level with the button rows at head and foot are left out. The narrow form has no
        // buttons, so there they are all shown, cut to the width of the window.
        if (narrow_ || (scale_.top_y() + half_row < y && y < scale_.zero_y() - half_row))
            text_at_pixel(area_.xleft + 2, y - half_row, label.substr(0, room));
    }
}

void MeterChart::draw_point(int x) const {
    // In the first column the line starts and ends at the same point, so no point older than the
    // chart's first is read.
    const int before = std::max(x - 1, first_x_);
    const auto draw_track = [&](MeterTrack ring, int channel, Colour colour) {
        nvr_line(before, scale_.row(meter_level(ring, position_at(before), channel)), x,
                 scale_.row(meter_level(ring, position_at(x), channel)), colour);
    };
    for (int channel = 0; channel < ui.rx_rf_channels; ++channel) {
        if ((mg.tracks & MG_HIDE_MEAN) == 0)
            draw_track(METER_MEAN, channel, mean_colour(channel));
        if ((mg.tracks & MG_HIDE_PEAK) == 0)
            draw_track(METER_PEAK, channel, peak_colour(channel));
    }
}

// The bar shares its columns with the labels, so these are drawn again after the clearing and
// before the bar covers them.
void MeterChart::draw_bar(int top) const {
    const int x = area_.xleft + 2 * text_width;
    const int width = 3 * text_width + 1;
    nvr_fill_box(x, scale_.top_y(), width, area_.ybottom - scale_.top_y(), BLACK);
    draw_scale();
    nvr_fill_box(x, top, width, area_.ybottom - top, BAR_COLOUR);
}

void MeterChart::draw_new_points() {
    int bar_top = scale_.zero_y();
    // Points that came while the screen was busy for a whole ring are lost; the chart goes on from the oldest
    // one that is left.
    const MeterPointsRing::Reader chart = meter_points.reader(METER_CHART);
    chart.skip_lost();
    for (Position waiting = chart.waiting(); waiting > 0; --waiting) {
        const Position read_pos = chart.position();
        // The log is kept for a single RF channel, and pauses while the mean track is hidden.
        if (ui.rx_rf_channels == 1 && (mg.tracks & MG_HIDE_MEAN) == 0)
            log_.add(meter_level(METER_MEAN, read_pos, 0));
        if (narrow_) {
            // Rows count downward, so the smallest is the highest peak among the new points.
            bar_top = std::min(bar_top, scale_.row(meter_level(METER_PEAK, read_pos, 0)));
        } else {
            // A full chart is repainted first, which brings `next_x_` back to four fifths of the
            // width at most.
            if (next_x_ > last_x_)
                redraw();
            draw_point(next_x_);
            ++next_x_;
        }
        // The reader moves only after the drawing, which finds its points relative to it.
        chart.advance(1);
        history_ = std::min(history_ + 1, meter_points.mask());
    }
    if (narrow_)
        draw_bar(bar_top);
}

std::vector<std::string> MeterChart::statistics(int from, int to) const {
    // A selection beyond the newest point ends there: columns 100 to 200 with `next_x_` at 150
    // give 50 points. If `to` lies left of `from` the count is negative and there is no result.
    const int count = std::min(to, next_x_) - from;
    if (!has_column(from) || count < 1)
        return {};

    // On the S-unit and dB scales the figures are left without an offset.
    const bool calibrated = mg.scale_type == MG_SCALE_DBM || mg.scale_type == MG_SCALE_SN;
    const double offset = calibrated ? mg_offset(mg) : 0;
    const char* name = mg.scale_type == MG_SCALE_SN ? "S/N" : "RMS";
    const std::string points = format("N = %d", count);
    const Spread first = spread_of(position_at(from), count, 0);
    if (ui.rx_rf_channels == 1)
        return {figure(name, first.mean - offset, mg.scale_type == MG_SCALE_DBM ? "dBm" : "dB"),
                figure("dev", first.deviation, "dB"), points};

    const Spread second = spread_of(position_at(from), count, 1);
    return {figure(name, first.mean - offset, "dB"),
            figure(name, second.mean - offset, "dB"),
            figure("RMS", first.deviation, "dB"),
            figure("RMS", second.deviation, "dB"),
            "",
            points};
}

} // namespace nivora
