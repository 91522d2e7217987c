/*
 * Builds the baseband window's list of buttons and entry fields out of the settings in force.
 * `make_bg_buttons` runs five adders from the top row to the bottom one, and they place their
 * buttons with `ButtonRow`s that grow inwards from an edge. Pressing a button later runs a stored
 * action, which changes `bg` directly, raises a number in `output_request`, or changes the notch
 * list. Entry fields clamp what was typed and then save, or remake the filter or the window, as
 * the setting needs. The adders read the measured layout, so that must be up to date first, and
 * they leave behind the room for the frequency scale and the read-out.
 */
#include "displays/baseband/bg_controls.h"

#include "core/base/format.h"
#include "core/params/ui.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "displays/baseband/bg_file.h"
#include "displays/baseband/bg_help.h"
#include "displays/baseband/bg_layout.h"
#include "displays/baseband/bg_levels.h"
#include "displays/baseband/button_row.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/levels.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/output/output.h"
#include "narrowband/output/output_modes.h"
#include "streams/daout.h"

#include <algorithm>

namespace nivora {
namespace {

using Buttons = std::vector<BasebandButton>;

constexpr int MARGIN = 3;
// The limit, either way, of a notch's position and of the filter shift: -999 still fits the four
// characters of their `%4d` labels.
constexpr int THOUSANDTHS = 999;
constexpr float SCALE_STEP = 1.5F;

// Shared by the bottom row itself and by the output row, which must end above it.
int bottom_row_y() {
    return bg_readout_y - 2;
}

ButtonRow from_left(Buttons& buttons, int y) {
    return {buttons, bg.xleft + MARGIN, y, ButtonRow::RIGHTWARDS};
}

// The first button added stands rightmost, so calls on such a row read in the opposite order to
// the screen.
ButtonRow from_right(Buttons& buttons, int y) {
    return {buttons, bg.xright - MARGIN, y, ButtonRow::LEFTWARDS};
}

/// The limits keep what is derived from a value within a float, however often the button is pressed.
auto multiplies(Shared<float>& value, float factor) {
    // A value of zero or below comes out as 1e-9, so the next presses can scale it again. The
    // setting is held by reference and must outlive the button.
    return [&value, factor] { value = std::clamp(value * factor, 1e-9F, 1e9F); };
}

// For settings that take effect without remaking the filter or the window.
void save_and_show() {
    save_bg();
    request_redraw(redraw_bg_buttons);
}

/// An entry that stores its number, within limits, and then calls `changed`.
auto sets(Shared<int>& setting, int low, int high, void (*changed)()) {
    // The number is stored before `changed` runs, so that function can read it from the setting.
    // `high` is fixed when the button is made; a limit that moves later needs a new list of
    // buttons.
    return [&setting, low, high, changed](int value) {
        setting = std::clamp(value, low, high);
        changed();
    };
}

// The value is an index into `letters`, so it has to stay within the string: the three-letter
// strings go with settings of 0 to 2. The inner braces make a string of that one character.
auto shows_letter(const char* letters, const Shared<int>& value) {
    return [letters, &value] { return Label{{letters[value]}}; };
}

void add_zoom_buttons(Buttons& buttons) {
    const auto zooms = [](int step) {
        return
            [step] { bg.pixels_per_point = std::clamp(bg.pixels_per_point + step, 1, MAX_PIXELS_PER_POINT); };
    };
    // `bg_scale_x1` and `bg_scale_x2` are read from the two rows after their last buttons, so the
    // frequency scale gets just the room between them. A button added after that would lie on the
    // scale.
    ButtonRow left = from_left(buttons, bg.ytop + 1);
    left.letter(GLYPH_RIGHT, HELP_BG_FEWER_PIXELS, zooms(-1));
    left.letter(GLYPH_LEFT, HELP_BG_MORE_PIXELS, zooms(1));
    ButtonRow right = from_right(buttons, bg.ytop + 1);
    // The bandwidth is the width that one step of resolution covers: doubling it halves the
    // detail, and halving it doubles the detail.
    right.letter(GLYPH_LEFT, HELP_BG_COARSER, multiplies(bg.bandwidth, 2));
    right.letter(GLYPH_RIGHT, HELP_BG_FINER, multiplies(bg.bandwidth, 0.5F));
    bg_scale_x1 = left.x();
    bg_scale_x2 = right.x();

    // The pair stands to the right of the last spectrum column, one button above the middle and
    // one below, so neither covers the curve.
    const int middle = (bg_spectrum_top + bg_spectrum_bottom) / 2;
    const auto at_right_edge = [&](int y) {
        return ButtonRow(buttons, bg_last_x + 1, y, ButtonRow::RIGHTWARDS);
    };
    // The operator's level holds until a right click hands the level back to the noise floor.
    const auto moves_foot = [](float factor) {
        // `multiplies` only makes an action, and the second pair of brackets runs it. The factor
        // is copied, because the action outlives this function.
        return [factor] {
            bg_spectrum_follows = false;
            multiplies(bg.yzero, factor)();
        };
    };
    // The level itself stays as it is here. With the flag set, `save_bg` writes the foot of a new
    // window, by which `load_bg` knows next time that the foot follows the noise.
    const auto follow = [] {
        bg_spectrum_follows = true;
        save_bg();
    };
    ButtonRow up = at_right_edge(middle - ButtonRow::height() - 1);
    up.letter(GLYPH_UP, HELP_BG_RAISE, moves_foot(1 / SCALE_STEP));
    up.on_right_click(follow);
    ButtonRow down = at_right_edge(middle + 1);
    down.letter(GLYPH_DOWN, HELP_BG_LOWER, moves_foot(SCALE_STEP));
    down.on_right_click(follow);
}

void add_waterfall_buttons(Buttons& buttons) {
    // A typed contrast holds the zero where it is; a typed zero holds too, unless it is that of a new window.
    const auto recolour = [](void (*hold)()) {
        // `hold` must come before `save_bg`, which looks at `bg_waterfall_follows` to choose
        // between the present zero and that of a new window.
        return [hold] {
            hold();
            save_bg();
            request_redraw(redraw_bg_waterfall);
        };
    };
    // Compares `bg.waterfall_zero` with a new window's zero, so the typed number has to be in
    // place by the time this runs.
    const auto new_zero = recolour(take_typed_bg_waterfall_zero);
    const auto new_gain = recolour([] { bg_waterfall_follows = false; });
    // The rows are counted upwards from the border, and `highest_y` is the first row clear of the
    // zoom buttons.
    const int lower_y = bg.yborder - ButtonRow::height() - 2;
    const int upper_y = lower_y - ButtonRow::height() - 1;
    const int highest_y = bg.ytop + ButtonRow::height() + 2;
    // In a low waterfall these fields would run into the zoom buttons, so they are left out; their
    // settings stay in force.
    if (lower_y < highest_y)
        return;
    from_left(buttons, lower_y)
        .integer(4, 4, HELP_BG_WATERFALL_AVERAGES, shows("%4d", bg.waterfall_avgnum),
                 sets(bg.waterfall_avgnum, 1, 9999, [] {
                     set_bg_spectrum_scale();
                     save_and_show();
                 }));
    ButtonRow lower_right = from_right(buttons, lower_y);
    lower_right.decimal(5, HELP_BG_WATERFALL_ZERO, bg.waterfall_zero, new_zero);
    // Belongs to the zero, the button just added, and so has to stay ahead of the gain, which may
    // join the same row.
    lower_right.on_right_click([] {
        bg_waterfall_follows = true;
        save_bg();
    });
    // Above the zero when there is room and that leaves the two digits of the wheel step clear, else beside
    // it.
    if (upper_y >= highest_y && (!bg_wheel_step_shown() || upper_y > bg_wheel_step_bottom()))
        from_right(buttons, upper_y).decimal(4, HELP_BG_WATERFALL_GAIN, bg.waterfall_gain, new_gain);
    else
        lower_right.decimal(4, HELP_BG_WATERFALL_GAIN, bg.waterfall_gain, new_gain);
}

void add_fm_buttons(ButtonRow& row) {
    // A press only raises the requested mode; `bg.fm_mode`, which the label shows, is not touched
    // here.
    row.toggle(3, HELP_BG_FM_MODE, shows("FM%d", bg.fm_mode), [] { ++output_request.fm_mode; });
    row.toggle(1, HELP_BG_FM_STEREO, shows_letter("SXM", bg.fm_subtract),
               [] { ++output_request.fm_subtract; });
    // An output rate of 48000 allows a factor up to 24, so `Bw24` takes four characters. From
    // 200000 the limit is 100 or more, and the label needs a fifth.
    row.integer(max_fm_factor() > 99 ? 5 : 4, 3, HELP_BG_FM_BANDWIDTH, shows("Bw%2d", bg.fm_factor),
                sets(bg.fm_factor, 1, max_fm_factor(), make_bg));
}

void add_agc_buttons(ButtonRow& row) {
    // The name is chosen when the list is made, whereas the label's on or off state is read each
    // time it is asked for.
    const char* name = bg.agc_flag != AGC_TWIN ? "AGC" : baseb_xy_output ? "X+Y" : "COH";
    row.toggle(
        3, HELP_BG_AGC, [name] { return switch_label(bg.agc_flag != AGC_OFF, name); },
        [] { ++output_request.agc_flag; });
    if (bg.agc_flag == AGC_OFF)
        return;
    // The constants are worked out anew from the digits first, or the new digit would be shown
    // while the AGC kept its old timing.
    const auto retime = [] {
        init_agc_constants();
        save_and_show();
    };
    row.integer(2, 1, HELP_BG_AGC_ATTACK, shows("A%d", bg.agc_attack), sets(bg.agc_attack, 0, 9, retime));
    row.integer(2, 1, HELP_BG_AGC_RELEASE, shows("R%d", bg.agc_release), sets(bg.agc_release, 0, 9, retime));
    row.integer(2, 1, HELP_BG_AGC_HANG, shows("H%d", bg.agc_hang), sets(bg.agc_hang, 0, 9, retime));
}

void add_squelch_fields(ButtonRow& row) {
    const auto field = [&](int digits, int help, Shared<int>& setting) {
        const auto label = [digits, &setting] {
            // A level of 0 makes the time and the point dormant, but not the level itself, hence
            // the comparison of addresses. With level 0 and time 3, the time is cyan while the
            // level is olive or blue.
            const bool dormant = bg.squelch_level == 0 && &setting != &bg.squelch_level;
            return Label{format("%*d", digits, setting.load()), dormant          ? CYAN
                                                                : squelch_usable ? OLIVE
                                                                                 : BLUE};
        };
        row.integer(digits, digits, help, label, sets(setting, 0, 99, save_and_show));
    };
    // The row grows leftwards, so on the screen the level comes first, then the point, then the
    // time.
    field(1, HELP_BG_SQUELCH_TIME, bg.squelch_time);
    field(2, HELP_BG_SQUELCH_POINT, bg.squelch_point);
    field(2, HELP_BG_SQUELCH_LEVEL, bg.squelch_level);
}

/// Between the waterfall and the spectrum.
void add_detector_row(Buttons& buttons) {
    ButtonRow left = from_left(buttons, bg.yborder + 1);
    left.integer(4, 4, HELP_BG_AVERAGES, shows("%4d", bg.fft3_avgnum),
                 sets(bg.fft3_avgnum, 1, 9999, make_bg));
    // FM has its own fields in the room that the AGC takes in other modes.
    if (rx_mode == RX_MODE_FM)
        add_fm_buttons(left);
    else
        add_agc_buttons(left);

    // The size of the third FFT is written at the right edge.
    ButtonRow right(buttons, bg_last_x - MARGIN, bg.yborder + 1, ButtonRow::LEFTWARDS);
    right.toggle(1, HELP_BG_FILTER_KIND, shows("%d", bg.filter_kind),
                 [] { bg.filter_kind = bg.filter_kind == FILTER_FFT ? FILTER_FIR : FILTER_FFT; });
    if (rx_mode == RX_MODE_AM && bg.filter_kind == FILTER_FFT)
        right.integer(6, 4, HELP_BG_FILTER_SHIFT, shows("Sh%4d", bg.filter_shift),
                      sets(bg.filter_shift, -THOUSANDTHS, THOUSANDTHS, make_bg_filter));
    add_squelch_fields(right);
}

/// The delayed channel and X+Y exclude each other and the coherent modes.
void toggle_second_signal(bool& wanted, bool& other) {
    // `other` is cleared before `wanted` is turned over, so at most one of the two is ever
    // requested. With X+Y on, a press on the delay gives X+Y off and delay on; a second press
    // turns the delay off and asks for the default number of channels again.
    if (baseb_output_mode != OUTPUT_PLAIN)
        return;
    other = false;
    wanted = !wanted;
    if (!wanted)
        output_request.da_channels = default_da_channels();
}

void add_second_signal_buttons(ButtonRow& row) {
    if (ui.rx_rf_channels == 2)
        row.toggle(
            3, HELP_BG_XY, [] { return switch_label(baseb_xy_output, "X+Y"); },
            [] { toggle_second_signal(output_request.xy_output, output_request.delay_channel); });
    if (!bfo_in_use())
        return;
    row.integer(3, 2, HELP_BG_DELAY_POINTS, shows("%3d", bg.delay_points),
                sets(bg.delay_points, 1, 999, save_and_show));
    row.toggle(
        3, HELP_BG_DELAY, [] { return switch_label(baseb_delay_channel, "Del"); },
        [] { toggle_second_signal(output_request.delay_channel, output_request.xy_output); });
}

void add_coherent_buttons(ButtonRow& row) {
    // The limits here are only those of the field; `clamp_coh_factor` then brings the factor
    // within the filter's width, before the window is made with it.
    row.integer(6, 4, HELP_BG_COH_FACTOR, shows("Rat%3d", bg.coh_factor), sets(bg.coh_factor, 1, 9999, [] {
                    clamp_coh_factor();
                    make_bg();
                }));
    row.toggle(
        4, HELP_BG_OUTPUT_MODE,
        [] {
            return switch_label(baseb_output_mode != OUTPUT_PLAIN, format("Coh%d", baseb_output_mode.load()));
        },
        [] {
            // The other half of the exclusion in `toggle_second_signal`: the press does nothing
            // while X+Y or the delayed channel is on.
            if (!baseb_xy_output && !baseb_delay_channel)
                ++output_request.output_mode;
        });
}

/// Below the spectrum. The listening frequency is shown in what room is left.
void add_output_row(Buttons& buttons) {
    // With a small font the room under the spectrum is short: the row keeps clear of the bottom row.
    constexpr int GAP = 2;
    // With the spectrum ending at 400, a bottom row at 428 and buttons 16 high, the row goes to
    // 405. With the bottom row at 418 it moves up to 400.
    const int y = std::min(bg_spectrum_bottom + MARGIN + 2, bottom_row_y() - ButtonRow::height() - GAP);
    ButtonRow right = from_right(buttons, y);
    right.toggle(1, HELP_BG_CHANNELS, shows("%d", rx_da_channels), [] { ++output_request.da_channels; });
    right.toggle(
        2, HELP_BG_SAMPLE_BITS, [] { return Label{rx_da_bytes == 1 ? " 8" : "16"}; },
        [] { ++output_request.da_bytes; });
    add_second_signal_buttons(right);
    add_coherent_buttons(right);
    if (bfo_in_use())
        right.toggle(
            3, HELP_BG_LIMITER,
            [] {
                return switch_label(da_limiter_mode != LIMIT_MAGNITUDE,
                                    da_limiter_mode == LIMIT_EXPAND ? "Exp" : "Lim");
            },
            [] {
                // Steps up to `LIMIT_CLIP_ONLY` and then returns to `LIMIT_MAGNITUDE`, the one
                // mode that the label shows as off.
                da_limiter_mode = da_limiter_mode < LIMIT_CLIP_ONLY ? da_limiter_mode + 1 : LIMIT_MAGNITUDE;
            });

    ButtonRow left = from_left(buttons, y);
    if (baseb_out_pairs == 1 && rx_da_channels == 2)
        left.toggle(1, HELP_BG_CH2_PHASE, shows_letter("+-c", bg.ch2_phase),
                    [] { ++output_request.ch2_phase; });
    // Taken once both rows are full. When they meet, the `max` keeps the box from ending left of
    // its start.
    bg_freq_box_x1 = left.x() + 1;
    bg_freq_box_x2 = std::max(right.x() - 1, bg_freq_box_x1);
    bg_freq_box_y = y;
}

/// A number above the last makes a new notch, and 0 removes them all.
void new_bg_notch_select(int number) {
    // Held until the function returns, so the list, the selection and the remade window change
    // under one pause.
    const ScreenPause pause;
    if (number <= 0)
        bg_notches.clear();
    else if (number > std::ssize(bg_notches) && std::ssize(bg_notches) < MAX_NOTCHES)
        bg_notches.emplace_back();
    // With two notches, typing 7 makes a third and selects 3. When the list is full, the last one
    // is selected.
    bg_notch_select = std::clamp<int>(number, 0, std::ssize(bg_notches));
    make_bg();
}

// Needs a selected notch, since the index is `bg_notch_select - 1`; `add_notch_fields` offers the
// field only then.
void new_bg_notch_pos(int position) {
    const ScreenPause pause;
    bg_notches[bg_notch_select - 1].pos = std::clamp(position, -THOUSANDTHS, THOUSANDTHS);
    make_bg_filter();
}

/// A negative width removes the notch.
void new_bg_notch_width(int width) {
    const ScreenPause pause;
    if (width >= 0) {
        bg_notches[bg_notch_select - 1].width = width;
        // The number of notches is unchanged, so the filter alone is made anew; a removal remakes
        // the window.
        return make_bg_filter();
    }
    bg_notches.erase(bg_notches.begin() + bg_notch_select - 1);
    // Removing the last of three selects the second, and removing the only one leaves 0. Otherwise
    // the selection passes to the notch that moved into the gap.
    bg_notch_select = std::min<int>(bg_notch_select, std::ssize(bg_notches));
    make_bg();
}

void add_notch_fields(ButtonRow& row) {
    row.integer(
        1, 1, HELP_BG_NOTCH, [] { return Label{format("%d", bg_notch_select)}; }, new_bg_notch_select);
    if (bg_notch_select == 0)
        return;
    // The notch is looked up each time the label is asked for, so these labels must not be used
    // once the selection is 0.
    const auto shows_notch = [](const char* pattern, int Notch::*field) {
        return [=] { return Label{format(pattern, bg_notches[bg_notch_select - 1].*field)}; };
    };
    row.integer(4, 3, HELP_BG_NOTCH_WIDTH, shows_notch("w%3d", &Notch::width), new_bg_notch_width);
    row.integer(7, 4, HELP_BG_NOTCH_POSITION, shows_notch("Pos%4d", &Notch::pos), new_bg_notch_pos);
}

void add_oscilloscope_buttons(ButtonRow& row) {
    row.letter('o', HELP_BG_OSCILLOSCOPE, [] { bg.oscill_on = bg.oscill_on == 0 ? 1 : 0; });
    if (bg.oscill_on == 0)
        return;
    row.letter('+', HELP_BG_OSCILLOSCOPE_UP, multiplies(bg.oscill_gain, 5));
    // Not the inverse of the step up, so in-between gains can be reached: 10 goes up to 50 and
    // then down to 12.5.
    row.letter('-', HELP_BG_OSCILLOSCOPE_DOWN, multiplies(bg.oscill_gain, 0.25F));
}

void add_bottom_row(Buttons& buttons) {
    const int y = bottom_row_y();
    ButtonRow left = from_left(buttons, y);
    left.letter(GLYPH_UP, HELP_BG_EXPAND, multiplies(bg.yrange, 1 / SCALE_STEP));
    left.letter(GLYPH_DOWN, HELP_BG_CONTRACT, multiplies(bg.yrange, SCALE_STEP));
    left.toggle(1, HELP_BG_ARROW_MODE, shows_letter("TPB", bg.arrow_mode),
                [] { bg.arrow_mode = (bg.arrow_mode + 1) % ARROW_MODES; });

    // The number of the output mode is written in the corner.
    ButtonRow right(buttons, bg.xright - 4 * text_width, y, ButtonRow::LEFTWARDS);
    if (is_expert())
        add_oscilloscope_buttons(right);
    // The notches are offered with the FFT filter only; the list stays as it is while the other
    // kind is in use.
    if (bg.filter_kind == FILTER_FFT)
        add_notch_fields(right);
}

} // namespace

std::vector<BasebandButton> make_bg_buttons() {
    Buttons buttons;
    for (const auto add :
         {add_zoom_buttons, add_waterfall_buttons, add_detector_row, add_output_row, add_bottom_row})
        add(buttons);
    return buttons;
}

void clamp_coh_factor() {
    // Four fifths of the filter's 3 dB width, cut to a whole number: a width of 10 limits the
    // factor to 8.
    const int factor = std::min<int>(bg.coh_factor, static_cast<int>(0.8 * baseband_filter().width_3db));
    // With the BFO in use, anything above 2 becomes 3, so that 8 ends as 3; without it, 8 stays. A
    // very narrow filter gives 0, which is raised to 1.
    bg.coh_factor = bfo_in_use() && factor > 2 ? 3 : std::max(factor, 1);
}

// The upper limit comes from the output rate, so a factor that was within it can be too large
// after the rate has changed: at 48000, 30 becomes 24.
void clamp_fm_factor() {
    bg.fm_factor = std::clamp<int>(bg.fm_factor, 1, max_fm_factor());
}

} // namespace nivora
