/*
 * Draws the AFC window's buttons, setting bars, title, scales and curves from an AgLayout that the
 * window owns. make_graph blackens the graph area and starts afresh around the tracked frequency;
 * update_graph then redraws just the columns whose dots have changed. columns_ holds the dots now
 * on the screen, and row_background_ the colour to put back when one is erased. While columns_ is
 * empty, update_graph draws no dots.
 */
#include "displays/afc/ag_picture.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/num_entry.h"
#include "core/screen/scale_step.h"
#include "core/screen/text.h"
#include "displays/common/text_button.h"
#include "narrowband/afc/afc.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace nivora {
namespace {

constexpr int NO_DOT = -1;
constexpr int LABEL_CHARACTERS = 6;
constexpr int TEXT_ROWS_PER_10_DB = 5;
constexpr int HIGHEST_DB = 30;
constexpr double SHARE_KEPT_AT_SCROLL = 0.7;

// CURVE_COLOURS and the initialiser in dots_of share this order; a new curve must take the same
// place in all three.
enum Curve { FIT, SNR, TRACK, PEAK };
constexpr std::array<Colour, 4> CURVE_COLOURS{LIGHT_RED, YELLOW, WHITE, LIGHT_GREEN};

double radio_frequency(double hz) {
    return 100'000.0 * spectrum_low_edge + hz;
}

/// The six characters of a frequency that change within `range` Hz, and a few above.
std::string scale_label(double hz, double range) {
    int digits_before_point = 0;
    // A range of 1 Hz passes the loop three times (1, 0.1, 0.01), so 7125000.25 Hz is labelled
    // "000.25"; at 1000 Hz the count is six and the same frequency gives "125000".
    for (; range > 0.003; range *= 0.1)
        ++digits_before_point;
    const std::string text = format("%f", radio_frequency(hz));
    const int point = static_cast<int>(text.find('.'));
    return text.substr(std::max(0, point - std::min(digits_before_point, LABEL_CHARACTERS)),
                       LABEL_CHARACTERS);
}

} // namespace

void AgPicture::show_buttons() const {
    for (const auto& [area, label] : layout_.buttons)
        if (area.x2 <= screen_last_xpixel)
            show_text_button(area, label);
    for (const AgBar& bar : layout_.bars)
        show_bar(bar);
    show_num_entry();
}

void AgPicture::show_bar(const AgBar& bar) const {
    for (int y = layout_.bar_top; y <= layout_.bar_bottom; ++y) {
        // A pixel changes only if it has the opposite colour of the two, black or the bar's.
        // Moving the top therefore needs no erasing, and pixels of other colours stay.
        const bool inside = y >= bar.top;
        for (int x = bar.x1; x <= bar.x2; ++x)
            if (nvr_get_pixel(x, y) == (inside ? BLACK : bar.colour))
                nvr_set_pixel(x, y, inside ? bar.colour : BLACK);
    }
}

void AgPicture::draw_title(double hz) const {
    const WindowRect& rect = layout_.rect;
    const int x = rect.xleft + 9 * text_width / 2;
    const int room = rect.xright - x - 1;
    nvr_fill_box(x, rect.ytop + 1, room, layout_.title_bottom - rect.ytop, BLACK);
    if (hz >= 0)
        text_at_pixel(x, rect.ytop + 2,
                      format("%.4f kHz", 0.001 * radio_frequency(hz)).substr(0, room / text_width));
}

void AgPicture::draw_scale_line(int y, int last_x, Colour colour) {
    // Both callers pass the graph's last column as last_x, so one colour per row is enough to
    // restore a dot in any column.
    nvr_hline(layout_.graph_left, y, last_x, colour);
    row_background_[y] = colour;
}

void AgPicture::draw_frequency_scale() {
    double step = hz_per_pixel_ * (text_height + 2);
    adjust_scale(step);
    for (double hz = std::round(graph_low_ / step) * step;; hz += step) {
        const int y = row_of_frequency(hz);
        if (y <= layout_.bar_top + text_height / 2)
            break;
        // Rows fall as hz rises: labels too near the foot are passed over, while the first one too
        // near the top ends the loop.
        if (y >= layout_.bar_bottom - text_height / 2)
            continue;
        text_at_pixel(layout_.rect.xleft + 2, y - text_height / 2 + 2, scale_label(hz, layout_.freq_range));
        draw_scale_line(y, db_label_x() - 2, DARK_GREY); // not through the dB figures
    }
}

int AgPicture::db_label_x() const {
    return layout_.rect.xright - 2 * text_width - 2;
}

void AgPicture::draw_db_scale() {
    const int label_x = db_label_x();
    for (int db = 0; db <= HIGHEST_DB; db += 5) {
        const int y = row_of_snr(0.1 * db);
        if (y <= layout_.rect.ytop + text_height)
            break;
        text_at_pixel(label_x, y - text_height / 2 + 2, format("%2d", db), DARK_OLIVE);
        draw_scale_line(y, label_x - 2, DARK_OLIVE);
    }
}

void AgPicture::make_graph() {
    const WindowRect& rect = layout_.rect;
    const double hz = afc_tracked_freq;
    nvr_fill_box(rect.xleft + 1, layout_.title_bottom + 1, rect.xright - rect.xleft - 1,
                 rect.ybottom - layout_.title_bottom - 1, BLACK);
    draw_title(hz);
    row_background_.assign(screen_height, BLACK);
    columns_.clear();
    // With no tracked frequency (below zero) the dB scale is still drawn, but columns_ stays
    // empty.
    if (hz >= 0) {
        graph_low_ = hz - 0.5 * layout_.freq_range;
        hz_per_pixel_ = double{layout_.freq_range} / (layout_.bar_bottom - layout_.bar_top);
        draw_frequency_scale();
        columns_.assign(layout_.graph_width - 2 * text_width - 2, {NO_DOT, NO_DOT, NO_DOT, NO_DOT});
        first_ = afc_graph.span().fit_start;
    }
    draw_db_scale();
    show_buttons();
}

int AgPicture::row_of_frequency(double hz) const {
    return saturate(layout_.bar_bottom - (hz - graph_low_) / hz_per_pixel_);
}

int AgPicture::row_of_snr(double log_ratio) const {
    // The argument is a tenth of the dB value: 20 dB comes in as 2 and, with text 16 rows high,
    // lies 160 rows above bar_bottom.
    return saturate(layout_.bar_bottom - TEXT_ROWS_PER_10_DB * text_height * log_ratio);
}

/// A peak that would hide the track goes one row off, by turns below and above.
AgPicture::Column AgPicture::dots_of(const AfcPoint& point, int& nudge) const {
    const auto row = [&](double hz) { return hz < 0 ? NO_DOT : row_of_frequency(hz); };
    Column dots{row(point.fit), row_of_snr(point.snr), row(point.track), row(point.peak)};
    const auto in_view = [&](int y) { return y > layout_.bar_top && y < layout_.bar_bottom; };
    // Two missing dots are equal as well; the in_view test keeps them from using up a turn.
    if (dots[PEAK] == dots[TRACK] && in_view(dots[PEAK])) {
        dots[PEAK] += nudge;
        nudge = -nudge;
    }
    // Done after the nudge, which may push a peak onto the edge. A row that is left must be a
    // valid index for row_background_ in draw_column.
    std::ranges::replace_if(dots, std::not_fn(in_view), NO_DOT);
    return dots;
}

void AgPicture::draw_column(int index, const Column& dots) {
    const int x = layout_.graph_left + index;
    if (dots == columns_[index])
        return;
    for (const int y : columns_[index])
        if (y != NO_DOT)
            nvr_set_pixel(x, y, row_background_[y]);
    for (const Curve curve : {FIT, SNR, TRACK, PEAK})
        if (dots[curve] != NO_DOT)
            nvr_set_pixel(x, dots[curve], CURVE_COLOURS[curve]);
    columns_[index] = dots;
}

bool AgPicture::track_has_left_graph() const {
    const double hz = afc_tracked_freq;
    return hz >= 0 && !columns_.empty() && (hz < graph_low_ || hz > graph_low_ + layout_.freq_range);
}

void AgPicture::update_graph() {
    if (track_has_left_graph()) {
        // make_graph sets first_ to the start of the fit; putting it back keeps the curves in
        // their columns when just the frequency scale moves.
        const AfcHistory::Position shown_from = first_;
        make_graph();
        first_ = shown_from;
    }
    const int width = static_cast<int>(columns_.size());
    const AfcHistory::Position end = afc_graph.span().end;
    // With 200 columns the newest 140 points move to the left edge and 60 columns become free, so
    // the graph need not scroll at each new point.
    if (end - first_ > width)
        first_ = end - static_cast<int>(SHARE_KEPT_AT_SCROLL * width);
    // Starting each pass with the same sign gives unchanged points the same dots, so draw_column
    // can skip them.
    int nudge = 1;
    for (int index = 0; index < width; ++index)
        draw_column(index, dots_of(first_ + index < end ? afc_graph.at(first_ + index) : AfcPoint{}, nudge));
}

} // namespace nivora
