/*
 * Lays out the baseband window and, in the same pass, rebuilds the chain behind it: third FFT,
 * filter, AGC, demodulation and output gain. make_bg pauses the output and makes the window anew,
 * while make_bg_filter replaces just the filter and the plot. The button list, the waterfall
 * picture and the pixel positions from measure_bg_window are shared with the drawing functions at
 * the end, which is why both hold a ScreenPause.
 */
#include "displays/baseband/baseband_window.h"

#include "core/base/format.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "displays/baseband/bg_controls.h"
#include "displays/baseband/bg_file.h"
#include "displays/baseband/bg_help.h"
#include "displays/baseband/bg_layout.h"
#include "displays/baseband/bg_levels.h"
#include "displays/baseband/bg_mouse.h"
#include "displays/baseband/bg_plot.h"
#include "displays/common/waterfall_picture.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/levels.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/output/output.h"
#include "narrowband/output/output_modes.h"
#include "wideband/listening.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace nivora {
namespace {

std::vector<BasebandButton> buttons;

void show_labelled(const BasebandButton& button) {
    const auto [text, colour] = button.label();
    const Button& area = button.control.area;
    const std::size_t room = (area.x2 - area.x1) / text_width;
    nvr_fill_box(area.x1, area.y1, area.x2 - area.x1 + 1, area.y2 - area.y1 + 1, BLACK);
    const TextColour ink(colour);
    show_button(area, std::string_view(text).substr(0, room), colour);
}

void show_waterfall_buttons() {
    for (const BasebandButton& button : buttons)
        if (button.on_waterfall)
            show_labelled(button);
    show_num_entry();
}

WaterfallPicture waterfall(bg_waterfall_store, show_waterfall_buttons);

constexpr float LEVELS_PER_DB = 10;

ColourScale bg_waterfall_scale() {
    // Levels are tenths of a dB: a zero of -20 dB becomes level -200, and 2 colour steps per dB
    // become 0.2 per level.
    return {.zero = LEVELS_PER_DB * bg.waterfall_zero, .gain = bg.waterfall_gain / LEVELS_PER_DB};
}

void set_bg_waterfall_scale() {
    waterfall.set_colour_scale(bg_waterfall_scale());
}

/// Moves the zero, in whole dB, when the noise of the newest lines has left the dark colours.
void follow_waterfall_noise() {
    constexpr int LINES = 4;
    constexpr int SPACING = 2; // points: the window of the transform makes neighbouring points alike
    // Written as a negation so that a gain that is no number is turned away too; below, the gain
    // is a divisor.
    if (!bg_waterfall_follows || !(bg.waterfall_gain > 0))
        return;
    const std::optional<float> noise =
        waterfall_noise_level(waterfall.newest_levels(LINES), SPACING * bg.pixels_per_point);
    if (!noise)
        return;
    const double steps = noise_band_change(bg_waterfall_scale().step(*noise), WATERFALL_NOISE_BAND);
    if (steps == 0 || !std::isfinite(steps)) // a typed zero may be no number at all
        return;
    // A change of -6 steps at 2 steps per dB raises the zero by 3 dB.
    bg.waterfall_zero = std::round(bg.waterfall_zero - steps / bg.waterfall_gain);
    repaint_bg_waterfall();
}

void lay_out_waterfall() {
    const int top = bg.ytop + text_height + 5;
    const auto held = bg_waterfall_store.lock();
    // Rows run from below the top buttons to the border, both ends included, hence the added 1.
    waterfall.lay_out({bg.xleft, bg_first_x, bg_xpixels(), top, bg.yborder - top + 1},
                      genparm[GP_BASEBAND_WATERFALL_SATURATE_LIMIT]);
    set_bg_waterfall_scale();
}

/// Names what has kept the resolution from being what the operator asked for.
void show_limit_note(const char* limit, int line) {
    const int y = bg_spectrum_top + line * text_height;
    if (y + text_height <= bg_spectrum_bottom)
        text_at_pixel(bg.xleft + 5 * text_width, y, format("LIMIT  %s", limit), WHITE);
}

void fit_filter_to_window() {
    // Half the points across the window: 400 pixels at 2 per point give 100.
    make_baseband_filter(bg_xpixels() / (2 * bg.pixels_per_point));
    paint_bg_plot();
    if (baseb_buffers_reduced)
        text_at_pixel(bg_first_x, bg.ybottom - 4 * text_height, "BUFFERS REDUCED");
}

} // namespace

void measure_bg_window() {
    bg_left = bg.xleft;
    bg_first_x = bg.xleft + 4 * text_width;
    bg_last_x = bg.xright - 2 * text_width;
    bg_spectrum_top = bg.yborder + text_height + 4; // below a row of buttons
    bg_spectrum_bottom = bg.ybottom - 3 * text_height;
    bg_readout_y = bg.ybottom - text_height - 2;
}

namespace {

// Rows count downward, so the highest border is the smallest number allowed.
int highest_border() {
    return bg.ytop + 3 * text_height / 2 + 3;
}

int lowest_border() {
    return bg.ybottom - 6 * text_height;
}

class Window final : public GraphWindow {
public:
    Window() : GraphWindow(bg, {.type = WINTYPE_BG, .edge_help = HELP_BG_EDGE, .yborder = &bg.yborder}) {}

private:
    WindowSize min_size() const override { return {BG_MIN_COLUMNS * text_width, BG_MIN_ROWS * text_height}; }
    std::optional<WindowPlace> default_place() const override { return bg_default_place(); }

    void place() override {
        // The edges come first, as the border is judged against them; a border out of range goes
        // to the middle.
        GraphWindow::place();
        if (bg.yborder < highest_border() || bg.yborder > lowest_border())
            bg.yborder = (highest_border() + lowest_border()) / 2;
    }

    void lay_out() override {
        nvr_fill_box(bg.xleft, bg.ytop, bg.width(), bg.height(), BLACK); // start-up notes may lie here
        measure_bg_window();
        // Emptied before the early returns below, so that a layout broken off leaves no buttons to
        // draw.
        buttons.clear();
        // 400 pixels between the first and last column, at 2 per point, ask for 202 points.
        const auto limits = init_fft3((bg_last_x - bg_first_x) / bg.pixels_per_point + 2);
        if (kill_all_flag)
            return;
        lay_out_waterfall();
        lay_out_bg_plot();
        set_bg_spectrum_scale();
        clamp_fm_factor();
        fit_filter_to_window();
        clamp_coh_factor();
        // Until the baseband is ready the window has its plot but neither buttons nor read-outs.
        if (!baseband_ready())
            return;
        init_agc_constants();
        init_demodulation();
        set_output_gain();

        // The controls are registered from the same list that show_bg_buttons draws, so what can
        // be pressed matches what is shown.
        buttons = make_bg_buttons();
        for (const BasebandButton& button : buttons)
            add_control(button.control);
        for (int line = 0; line < std::ssize(limits); ++line)
            show_limit_note(limits[line], line);
        text_at_pixel(bg_last_x - 1, bg.yborder + 3, format("%2d", fft3_n.load()));
        text_at_pixel(bg.xright - 7 * text_width / 2, bg_readout_y, format("%3d", output_mode_number()));
        show_output_gain_bar();
        show_bg_output_level();
    }

    void save() override { save_bg(); }

    void request_redraws() override {
        for (const Redraw what :
             {redraw_bg_waterfall_restart, redraw_bg_freq_scale, redraw_bg_buttons, redraw_bg_wheel_step})
            request_redraw(what);
        if (mix1_freq[0] >= 0)
            request_redraw(redraw_listening_freq);
    }

    void after_action() override {
        if (baseband_state == BASEBAND_IDLE) // otherwise the restart makes the window
            make_bg();
        ++listen_change_counter;
    }

    void drag_edge(Edge edge, int position) override {
        // Border and bottom keep six text heights between them: with text 16 rows high, a border
        // at row 300 stops the bottom edge at 396.
        if (edge == Edge::BORDER)
            bg.yborder = std::max(std::min(position, lowest_border()), highest_border());
        else if (edge == Edge::BOTTOM)
            bg.ybottom = std::max(position, bg.yborder + 6 * text_height);
        else
            GraphWindow::drag_edge(edge, position);
    }

    MouseAction press_inside(MousePress press) override { return mouse_on_bg(press); }
    int help_inside(int x, int y) const override { return help_on_bg(x, y); }
};

Window window;

} // namespace

void init_bg() {
    if (const std::optional<WindowPlace> place_in_file = load_bg())
        window.note_place_in_file(*place_in_file);
    output_muted = false;
    bg_notches.clear();
    bg_notch_select = 0;
    baseband_state = BASEBAND_IDLE;
    init_output_request();
    // Checked before open, whose layout computes with these settings.
    check_bg_parms();
    window.open();
}

void make_bg() {
    // The output is paused before the screen, and the ScreenPause lasts until the window has been
    // made.
    pause_rx_output();
    const ScreenPause pause;
    check_bg_parms();
    window.make();
}

void make_bg_filter() {
    const ScreenPause pause;
    fit_filter_to_window();
    // The plot has just been painted anew, so the S-meter cannot rely on what it drew before.
    smeter_full_redraw = true;
    save_bg();
}

void restart_bg_waterfall() {
    waterfall.restart();
}

void draw_bg_waterfall_lines() {
    if (waterfall.draw_new_lines())
        follow_waterfall_noise();
}

void repaint_bg_waterfall() {
    set_bg_waterfall_scale();
    waterfall.repaint();
}

void show_bg_buttons() {
    for (const BasebandButton& button : buttons)
        show_labelled(button);
    show_num_entry();
}

int bg_wheel_step_y() {
    return bg.ytop + 2 + 3 * text_height / 2;
}

bool bg_wheel_step_shown() {
    // With text 16 rows high the border must lie over 92 rows below the top, while the two digits
    // end 58 rows below it.
    return bg.yborder - bg.ytop > 5.5 * text_height + 4;
}

int bg_wheel_step_bottom() {
    return bg_wheel_step_y() + 2 * text_height;
}

void show_bg_wheel_step() {
    // Without an AFC the number is the step plus 1; with one it is BG_MAX_WHEEL_STEP higher still.
    const int number = bg.wheel_step + (afc_configured() ? BG_MAX_WHEEL_STEP + 1 : 1);
    const char sign = number < 0 ? '-' : ' ';
    const int y = bg_wheel_step_y();
    // The number stands upright, tens over units, with its sign on both rows: -12 appears as -1
    // above -2.
    text_at_pixel(bg_last_x - 2, y, format("%c%d", sign, std::abs(number) / 10));
    text_at_pixel(bg_last_x - 2, y + text_height, format("%c%d", sign, std::abs(number) % 10));
}

} // namespace nivora
