/*
 * Turns pointer positions and wheel steps into changes of `mix1_freq`, where row 0 is the main
 * frequency and a negative entry marks a free row. While the button is held, `wg_tune_action`
 * moves row 0 and asks for the redraws that go with it; the release runs `finish_tuning`, which
 * counts the change and saves the settings. Wheel steps take their own path through
 * `step_mix1_freq`.
 */
#include "displays/waterfall/tuning.h"

#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/screen/mouse.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "displays/baseband/baseband_window.h"
#include "displays/frequency/frequency_window.h"
#include "streams/network_state.h"
#include "wideband/listening.h"
#include "wideband/rings/afc_source.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

// A pointer outside the frequency span counts as being at its nearer edge.
double mouse_freq_pick() {
    const int x = std::clamp<int>(action_pointer().x, wg_first_x, wg_last_x);
    return limit_listening_freq(wg_first_freq + (x - wg_first_x) * wg_hz_per_pixel);
}

/// Frees the rows from `first_row` on whose markers lie at `hz`, and tells whether there was one.
bool clear_rows_near(double hz, int first_row) {
    constexpr int REACH_PIXELS = 3;
    bool found = false;
    for (int row = first_row; row < genparm[GP_FIRST_MIXER_NO_OF_CHANNELS]; ++row) {
        // At 50 Hz per pixel this takes in markers less than 150 Hz away. The loop goes on after a
        // hit, so neighbouring rows can go together.
        if (mix1_freq[row] >= 0 && std::abs(hz - mix1_freq[row]) < REACH_PIXELS * wg_hz_per_pixel) {
            clear_mix1_row(row);
            found = true;
        }
    }
    return found;
}

// Takes the first free row after row 0; when none is free, nothing changes.
void add_row(double hz) {
    for (int row = 1; row < genparm[GP_FIRST_MIXER_NO_OF_CHANNELS]; ++row) {
        if (mix1_freq[row] < 0) {
            set_mix1_freq(row, hz);
            return;
        }
    }
}

} // namespace

void wg_tune_action() {
    const double hz = mouse_freq_pick();
    // Starts at row 1, so the main frequency absorbs an extra row it is dragged onto but is not
    // cleared itself.
    clear_rows_near(hz, 1);
    if (!set_mix1_freq(0, hz))
        return;
    request_redraw(redraw_listening_freq);
    request_redraw(redraw_hg_scale);
    if (!afc_configured())
        request_redraw(redraw_bg_freq_scale);
    wake_screen();
    fg.tune_freq = hz;
}

void finish_tuning() {
    ++listen_change_counter;
    request_redraw(redraw_bg_freq_scale);
    request_redraw(redraw_wg_spectrum);
    wake_screen();
    save_fg();
}

void add_or_remove_listening_row() {
    const double hz = mouse_freq_pick();
    if (clear_rows_near(hz, 0)) {
        request_redraw(redraw_listening_freq);
        ++listen_change_counter;
        net_send_listen_freq();
    } else {
        add_row(hz);
    }
    request_redraw(redraw_wg_spectrum);
    wake_screen();
}

void step_mix1_freq(double delta, int mode) {
    const double before = mix1_freq[0];
    const double after = before + delta;
    if (before < 0 || afc_configured() || !(wg_lowest_freq < after && after < wg_highest_freq))
        return;
    if (mode == ARROW_TUNES || mode == ARROW_MOVES_PASSBAND) {
        mix1_freq[0] = after;
        wg_marker_update(0);
        request_redraw(redraw_center_freq);
    }
    if (mode == ARROW_MOVES_PASSBAND || mode == ARROW_MOVES_BFO) {
        const ScreenPause pause;
        bg.bfo_freq -= static_cast<float>(delta);
        show_bg_bfo();
    }
    wake_screen();
}

void mouse_wheel_tune(int steps) {
    constexpr double STEPS_PER_BIN = 256;
    // One step is 2^wheel_step / 256 of a bin: with `wheel_step` 3 and 0.5 bins per Hz, 8 / 256 /
    // 0.5 = 0.0625 Hz.
    step_mix1_freq(std::ldexp(steps, bg.wheel_step) / STEPS_PER_BIN / afc_bins_per_hz, bg.arrow_mode);
}

} // namespace nivora
