#include "displays/baseband/bg_mouse.h"

#include "core/screen/help.h"
#include "core/threads/slots.h"
#include "displays/baseband/bg_help.h"
#include "displays/baseband/bg_layout.h"
#include "displays/baseband/bg_plot.h"
#include "displays/waterfall/tuning.h"
#include "narrowband/output/output.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace nivora {
namespace {

constexpr int MARK_REACH = 4; // pixels
/// Hz at each poll, for each Hz squared that the pointer is off the centre.
constexpr double POINTER_TUNING_RATE = 0.0001;

std::optional<Mark> mark_at(int x, int y) {
    for (int n = 0; n < MARK_COUNT; ++n)
        if (const auto mark = static_cast<Mark>(n); mark_in_use(mark) && y >= mark_top(n) &&
                                                    y < mark_top(n + 1) &&
                                                    std::abs(x - mark_x(mark)) <= MARK_REACH)
            return mark;
    return {};
}

void move_mark(Mark mark, int x) {
    if (mark >= MARK_BFO) {
        bg.bfo_freq = static_cast<float>(bfo_for_mark_at(mark, x));
        return show_bg_bfo();
    }
    const float hz = mark_x_to_bins(x) * bg_hz_per_point;
    if (mark == MARK_FLAT)
        bg.filter_flat = hz;
    else
        bg.filter_curved = 10 * hz;
    make_bg_filter();
}

/// Below its foot the bar mutes, and the gain goes back to what it was before the drag, to be kept in the
/// file and to come back at the next click in the bar.
void move_gain_bar(int y, float gain_before) {
    const bool muted = y > bg_spectrum_bottom;
    bg.output_gain = muted ? gain_before : output_gain_at_row(y);
    const bool was_muted = output_muted.exchange(muted);
    set_output_gain();
    const ScreenPause pause;
    if (was_muted != muted)
        paint_bg_plot(); // says "MUTED"
    show_output_gain_bar();
}

/// Calls `move` with each new value of a pointer coordinate, and saves at the end.
MouseAction drag(int MousePoint::*coordinate, int start, std::function<void(int)> move) {
    auto follow = [coordinate, seen = start, move = std::move(move)]() mutable {
        if (const int now = action_pointer().*coordinate; std::exchange(seen, now) != now)
            move(now);
    };
    return {follow, save_bg};
}

} // namespace

MouseAction mouse_on_bg(MousePress press) {
    if (press.button != MouseButton::LEFT)
        return {};
    if (press.y < bg.yborder)
        return {.at_release = [] { step_mix1_freq(offset_at_column(action_pointer().x), ARROW_TUNES); }};
    if (press.y <= bg_spectrum_top || press.y >= bg_spectrum_bottom)
        return {};
    if (press.x < bg_first_x)
        return drag(&MousePoint::y, -1, [gain = bg.output_gain.load()](int y) { move_gain_bar(y, gain); });
    if (const std::optional<Mark> mark = mark_at(press.x, press.y))
        return drag(&MousePoint::x, press.x, [mark](int x) { move_mark(*mark, x); });
    return {};
}

void tune_by_bg_pointer() {
    const int x = mouse_x;
    const int y = mouse_y;
    if (!right_button || x <= bg.xleft || x >= bg.xright || y <= bg.ytop || y >= bg.yborder)
        return;
    const double offset = offset_at_column(x);
    if (const double beyond_dead_zone = std::abs(offset) - text_width; beyond_dead_zone > 0)
        step_mix1_freq(std::copysign(POINTER_TUNING_RATE * beyond_dead_zone * beyond_dead_zone, offset),
                       ARROW_TUNES);
}

namespace {

/// The figures that the window writes beside its controls, each with the cell it starts at.
int help_on_bg_figures(int x, int y) {
    const auto within = [&](int left, int top, int columns) {
        return left <= x && x < left + columns * text_width && top <= y && y < top + text_height;
    };
    const int wheel_step_y = bg.ytop + 2 + 3 * text_height / 2;
    if (within(bg_last_x - 2, wheel_step_y, 2) || within(bg_last_x - 2, wheel_step_y + text_height, 2))
        return HELP_BG_WHEEL_STEP;
    if (within(bg_last_x - 1, bg.yborder + 3, 2))
        return HELP_BG_FFT3_SIZE;
    if (within(bg.xright - 7 * text_width / 2, bg_readout_y, 3))
        return HELP_BG_OUTPUT_MODE_NUMBER;
    if (within(bg_left + 6 * text_width + 2, bg_readout_y, 30))
        return HELP_BG_BFO_LINE;
    return NO_HELP;
}

} // namespace

int help_on_bg(int x, int y) {
    if (const int help = help_on_bg_figures(x, y); help != NO_HELP)
        return help;
    if (y >= bg_spectrum_bottom)
        return NO_HELP;
    if (x < bg_first_x)
        return on_output_gain_bar(x, y) ? HELP_BG_GAIN_BAR : NO_HELP;
    return x <= bg_last_x ? HELP_BG_SPECTRUM : NO_HELP;
}

} // namespace nivora
