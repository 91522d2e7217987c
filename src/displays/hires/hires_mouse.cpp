/*
 * Turns presses on the graph into actions and help numbers. A press is sorted by place: the foot
 * of the window drags a blanker limit, the left margin drags one of two S/N thresholds, and the
 * rest tunes the receiver on release. Drags change the shared settings in `hg` and ask the screen
 * thread to redraw; the settings file is written by a separate callback. The help functions use
 * the same rectangles as the presses, so the two agree on the S/N bars.
 */
#include "displays/hires/hires_mouse.h"

#include "core/params/bg.h"
#include "core/screen/help.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "displays/hires/hg_file.h"
#include "displays/hires/hires_layout.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/listening.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>
#include <climits>

namespace nivora {
namespace {

constexpr int HELP_HG_CURVE = 13;
constexpr int HELP_HG_LEVELS = 14;
constexpr int HELP_HG_FFT1_SN = 15;
constexpr int HELP_HG_FFT2_SN = 16;

Button sn1_area() {
    return {hg.xleft, hg.xleft + text_width, hg_layout.curve_top + 1, hg_layout.curve_bottom - 1};
}

Button sn2_area() {
    // Reaches to the curve, so it is wider than its bar when a short transform leaves a broad
    // margin.
    return {hg.xleft + text_width + 1, hg_layout.first_x - 1, hg_layout.curve_top + 1,
            hg_layout.curve_bottom - 1};
}

Button level_area() {
    return {hg_layout.levels.x1(), hg_layout.levels.x2(), hg_layout.curve_bottom, hg.ybottom};
}

void redraw_now(Redraw what) {
    request_redraw(what);
    wake_screen();
}

MouseAction sn_drag(Shared<float>& ratio) {
    // Holding the reference is sound because both callers pass members of the global `hg`. Above
    // curve_top the pointer counts as being on it, which caps the ratio.
    return {[&ratio] {
                ratio = hg_layout.sn.ratio_at(std::max(action_pointer().y, hg_layout.curve_top));
                redraw_now(redraw_hg_level_bars);
            },
            write_hg_file};
}

/// One of the two blankers, as far as the mouse is concerned.
struct Limiter {
    Shared<int>& mode;
    Shared<int>& limit;
    Shared<float>& factor;

    int distance_from(int x) const {
        // A blanker that is off has no limit to grab. The largest distance makes the other one
        // win, and if both are off limit_drag() finds neither within reach.
        return mode == BLANKER_OFF ? INT_MAX : std::abs(x - hg_layout.levels.x_of_limit(limit));
    }

    /// An automatic limit keeps its new distance from the noise.
    void follow_pointer() const {
        const int x = action_pointer().x;
        if (x < hg_layout.levels.x1() || x > hg_layout.levels.x2())
            return;
        const int wanted = hg_layout.levels.limit_at(x);
        if (mode == BLANKER_AUTO) {
            // A limit of 300 over a noise level of 20 gives a factor of 15. A noise level of 0
            // counts as 1 to avoid dividing by zero.
            const double over_noise = static_cast<double>(wanted) / std::max<int>(blanker_noise_level, 1);
            // The float nearest to 0.7 lies just below it. The small margin keeps the stored
            // factor from falling under the minimum that hg_file.cpp sets for the field.
            factor =
                static_cast<float>(std::clamp(over_noise, MIN_BLANKER_FACTOR + 1e-6, MAX_BLANKER_FACTOR));
        }
        limit = wanted;
        redraw_now(redraw_input_levels);
    }
};

MouseAction limit_drag(int x) {
    const Limiter dumb{hg.mode_dumb, hg.limit_dumb, hg.factor_dumb};
    const Limiter clever{hg.mode_clever, hg.limit_clever, hg.factor_clever};
    // On a tie the dumb blanker is taken.
    const Limiter nearer = clever.distance_from(x) < dumb.distance_from(x) ? clever : dumb;
    if (nearer.distance_from(x) >= text_width)
        return {};
    // Captured by value, as the local object is gone when the drag runs; its references lead to
    // `hg`, which remains.
    return {[nearer] { nearer.follow_pointer(); }, write_hg_file};
}

void hg_freq_pick() {
    const double hz = limit_listening_freq(hg_freq_at(action_pointer().x));
    // Row 0 is the one being tuned, so the search starts at 1. Negative frequencies mark unused
    // rows. At 50 Hz per waterfall pixel, other channels less than 150 Hz away are dropped.
    for (int row = 1; row < MAX_MIX1_CHANNELS; ++row)
        if (mix1_freq[row] >= 0 && std::abs(mix1_freq[row] - hz) < 3 * wg_hz_per_pixel)
            clear_mix1_row(row);
    wg_marker_x[0] = NO_MARKER;
    set_mix1_freq(0, hz);
    ++listen_change_counter;
    request_redraw(redraw_listening_freq);
    request_redraw(redraw_bg_freq_scale);
    // Wakes the screen thread once, after all three requests are in.
    redraw_now(redraw_hg_scale);
}

} // namespace

MouseAction mouse_on_hg(MousePress press) {
    if (press.button != MouseButton::LEFT)
        return {};
    // Must come before the margin and curve cases, since the last return takes whatever is left.
    // Only x matters here: a limit can be caught from slightly beside the strip.
    if (press.y >= hg_layout.curve_bottom)
        return limit_drag(press.x);
    if (sn1_area().contains(press.x, press.y))
        return sn_drag(hg.sellim_fft1_sn);
    if (sn2_area().contains(press.x, press.y))
        return sn_drag(hg.sellim_fft2_sn);
    return {.at_release = hg_freq_pick};
}

int help_on_hg(int x, int y) {
    if (y >= hg_layout.curve_bottom)
        return level_area().contains(x, y) ? HELP_HG_LEVELS : NO_HELP;
    if (sn1_area().contains(x, y))
        return HELP_HG_FFT1_SN;
    return sn2_area().contains(x, y) ? HELP_HG_FFT2_SN : HELP_HG_CURVE;
}

std::vector<Button> hg_help_areas() {
    return {sn1_area(), sn2_area(), level_area()};
}

} // namespace nivora
