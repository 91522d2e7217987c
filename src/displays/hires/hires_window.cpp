/*
 * Builds the high-resolution window: its placement, its mode, gain, number and sellim controls,
 * and the action behind each. `init_hg` reads the saved settings before it opens the window, and
 * `lay_out` computes `hg_layout` first, since the number fields and switches are placed from it.
 * Button actions change the shared `hg` record directly; `after_action` then makes the window
 * anew, so that labels and sizes follow the new values. Typed numbers are also clamped, saved at
 * once and followed by redraw requests for the screen thread.
 */
#include "displays/hires/hires_graph.h"

#include "core/base/format.h"
#include "core/params/genparm.h"
#include "core/params/mg.h"
#include "core/params/network_flags.h"
#include "core/screen/graph_window.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/hires/hg_file.h"
#include "displays/hires/hires_layout.h"
#include "displays/hires/hires_mouse.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/corrections/corrections.h"
#include "wideband/rings/fft2.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_HG_DUMB_MODE = 17;
constexpr int HELP_HG_CLEVER_MODE = 18;
constexpr int HELP_TIMF2_DISPLAY = 19;
constexpr int HELP_TIMF2_DISPLAY_TWO_CHANNELS = 20;
constexpr int HELP_HG_AVGNUM = 62;
constexpr int HELP_TIMF2_STRONG_GAIN_UP = 73;
constexpr int HELP_TIMF2_STRONG_GAIN_DOWN = 74;
constexpr int HELP_TIMF2_WEAK_GAIN_UP = 75;
constexpr int HELP_TIMF2_WEAK_GAIN_DOWN = 76;
constexpr int HELP_TIMF2_LINES = 77;
constexpr int HELP_TIMF2_HOLD = 78;
constexpr int HELP_HG_EDGE = 100;
constexpr int HELP_HG_SCALE_GAIN = 317;
constexpr int HELP_HG_SCALE_ZERO = 318;
constexpr int HELP_MAP65_GAIN = 334;
constexpr int HELP_MAP65_STRONG = 335;
constexpr int HELP_FIRST_SELLIM_SWITCH = 345; // and the seven after it

/// The action of a button that steps through `positions`.
auto cycle(Shared<int>& setting, int positions) {
    // Holds a reference, so `setting` must outlive the button; the callers pass fields of the
    // global `hg`. The modulus wraps the last position to 0: with three positions, 0, 1, 2, 0.
    // With a single position a click gives 0 again.
    return [&setting, positions] { setting = (setting + 1) % positions; };
}

auto scale_gain(Shared<float>& gain, float factor) {
    // Both limits are powers of two, as are the two factors in use, 2 and 0.5. At the lower limit,
    // about 0.0000305, `gain_text` still has digits to show: 0.000031.
    return [&gain, factor] { gain = std::clamp(gain * factor, 0x1p-15F, 256.0F); };
}

/// With at least one decimal, and no zero after the last that counts.
std::string gain_text(float gain) {
    // `%f` gives six decimals. "0.500000" is cut to "0.5"; in "256.000000" the last character
    // other than 0 is the point itself, and the max keeps one zero after it: "256.0".
    std::string text = format("%f", gain);
    text.resize(std::max(text.find_last_not_of('0'), text.find('.') + 1) + 1);
    return text;
}

int pixels_of(const std::string& text) {
    return static_cast<int>(text.size()) * text_width;
}

// The requests come before the wake-up, so that the screen thread finds them when it runs.
void request_spectrum_redraw() {
    request_redraw(redraw_hg_db_scale);
    request_redraw(redraw_hg_scale);
    request_redraw(redraw_hg_spectrum);
    wake_screen();
}

// A number out of range is clamped, not refused: 0 typed where the minimum is 1 is stored as 1. It
// is stored before the file is written, so the file holds the accepted value.
NumEntry number_entry(int digits, Shared<int>& setting, int min, int max) {
    return {NUM_ENTRY_INT, digits, [&setting, min, max](const EntryValue& value) {
                setting = std::clamp(value.as_int(), min, max);
                write_hg_file();
                request_spectrum_redraw();
            }};
}

class HiresWindow : public GraphWindow {
public:
    HiresWindow() : GraphWindow(hg, {.type = WINTYPE_HG, .edge_help = HELP_HG_EDGE}) {}

private:
    /// The timf2 display's buttons take a row of their own.
    WindowSize min_size() const override {
        return {25 * text_width, hg_min_height() + (hg.timf2_display != 0 ? 2 * text_height : 0)};
    }

    /// No wider than the whole second FFT.
    void place() override {
        GraphWindow::place();
        // The right edge stays and the left one moves in. With an `fft2_size` of 1024 and
        // characters 8 pixels wide the limit is 1024 + 24 + 5 = 1053 pixels. The minimum width
        // takes precedence over a smaller transform.
        const int widest = std::max(fft2_size + 3 * text_width + 5, min_size().width);
        hg.xleft = std::max(hg.xleft, hg.xright - widest);
    }

    void lay_out() override {
        hg_layout = lay_out_hg(hg, fft2_size, hg.timf2_display != 0, net_sends(NET_SEND_TIMF2));
        // Moves each ratio onto the value that its place on the scale stands for, so that the
        // stored limit and the drawn one agree.
        for (Shared<float>* ratio : {&hg.sellim_fft1_sn, &hg.sellim_fft2_sn})
            *ratio = hg_layout.sn.ratio_at(hg_layout.sn.y_of(*ratio));
        reset_hg_picture();
        add_mode_buttons();
        if (hg.timf2_display != 0)
            add_timf2_buttons();
        add_number_buttons();
        add_sellim_switches();
    }

    void save() override { write_hg_file(); }

    void request_redraws() override {
        request_redraw(redraw_input_levels);
        if (afc_configured())
            request_redraw(redraw_hg_afc_marker);
        request_spectrum_redraw();
    }

    // The trigger is cleared and the old traces are blackened before `make`. `draw_timf2_display`
    // then draws nothing until there is a new trigger, and the black lines cannot cut into the
    // window that is drawn afterwards. The pause keeps the screen thread out meanwhile.
    void after_action() override {
        const ScreenPause pause;
        blanker_trigger = -1;
        erase_timf2_display();
        make();
    }

    MouseAction press_inside(MousePress press) override { return mouse_on_hg(press); }
    int help_inside(int x, int y) const override { return help_on_hg(x, y); }
    std::vector<Button> help_areas() const override { return hg_help_areas(); }

    void add_mode_buttons();
    void add_timf2_buttons();
    void add_number_buttons();
    void add_sellim_switches();
};

// The letters are indexed by the settings themselves, so no setting may go beyond its string. The
// colours are those of the limits in the level strip: yellow for dumb, light cyan for clever.
void HiresWindow::add_mode_buttons() {
    constexpr char MODE_LETTERS[] = "-AM";
    const int y = hg.ybottom - text_height / 2 - 2;
    {
        const TextColour colour(YELLOW);
        add_letter_button(hg.xleft + text_width, y, MODE_LETTERS[hg.mode_dumb], HELP_HG_DUMB_MODE,
                          cycle(hg.mode_dumb, BLANKER_MODES));
        set_text_colour(LIGHT_CYAN);
        // Without CALIB_FILTER there is a single position, so a click can only leave the clever
        // mode at 0, shown as '-'.
        add_letter_button(hg.xleft + 3 * text_width, y, MODE_LETTERS[hg.mode_clever], HELP_HG_CLEVER_MODE,
                          cycle(hg.mode_clever, calib_flags & CALIB_FILTER ? BLANKER_MODES : 1));
    }
    if (is_expert())
        add_letter_button(hg.xright - text_width, y, "o123456"[hg.timf2_display],
                          ui.rx_rf_channels == 1 ? HELP_TIMF2_DISPLAY : HELP_TIMF2_DISPLAY_TWO_CHANNELS,
                          cycle(hg.timf2_display, TIMF2_DISPLAY_SPEEDS + 1));
}

void HiresWindow::add_timf2_buttons() {
    const int y = hg.ybottom - text_height / 2 - text_height - 6;
    const int left = hg.xleft + 7 * text_width / 2;
    // Flips bit 0 alone, the bit that the labels here and the drawing code test.
    const auto toggle = [](Shared<int>& setting) { return [&setting] { setting = setting ^ 1; }; };
    Shared<float>& weak = hg.timf2_display_gain_wk;
    Shared<float>& strong = hg.timf2_display_gain_st;

    add_letter_button(left, y, hg.timf2_display_lines & 1 ? 'P' : 'L', HELP_TIMF2_LINES,
                      toggle(hg.timf2_display_lines));
    add_letter_button(left + 2 * text_width, y, hg.timf2_display_hold & 1 ? 'H' : 'C', HELP_TIMF2_HOLD,
                      toggle(hg.timf2_display_hold));
    add_letter_button(left + 4 * text_width, y, '-', HELP_TIMF2_STRONG_GAIN_DOWN, scale_gain(strong, 0.5F));
    add_letter_button(left + 6 * text_width, y, '+', HELP_TIMF2_STRONG_GAIN_UP, scale_gain(strong, 2));
    add_letter_button(hg.xright - 3 * text_width, y, '-', HELP_TIMF2_WEAK_GAIN_DOWN, scale_gain(weak, 0.5F));
    add_letter_button(hg.xright - text_width, y, '+', HELP_TIMF2_WEAK_GAIN_UP, scale_gain(weak, 2));

    // The gains stand beside their buttons, as far as there is room.
    const int text_y = y - text_height / 2 + 1;
    // The weak gain is right-aligned to its buttons and takes precedence. If it would start left
    // of `strong_x` it is left out, and then the second test fails too, so neither is shown.
    // Otherwise the strong gain appears only if it ends before the weak one starts.
    const int strong_x = left + 15 * text_width / 2;
    const int weak_x = hg.xright - 11 * text_width / 2 - pixels_of(gain_text(weak));
    if (weak_x >= strong_x)
        text_at_pixel(weak_x, text_y, gain_text(weak));
    if (strong_x + pixels_of(gain_text(strong)) < weak_x)
        text_at_pixel(strong_x, text_y, gain_text(strong));
}

void HiresWindow::add_number_buttons() {
    const HiresLayout& at = hg_layout;
    add_control({at.avgnum, HELP_HG_AVGNUM, {}, number_entry(4, hg.spek_avgnum, 1, fft2.mask())});
    add_control({at.gain, HELP_HG_SCALE_ZERO, {}, number_entry(3, hg.spek_gain, -99, 999)});
    add_control({at.zero, HELP_HG_SCALE_GAIN, {}, number_entry(3, hg.spek_zero, -99, 999)});
    // The layout decides about this pair: without a place for the gain, neither gets a control.
    if (at.map65_gain.exists()) {
        add_control({at.map65_gain, HELP_MAP65_GAIN, {}, number_entry(2, hg.map65_gain, 0, MAX_MAP65_GAIN)});
        add_control({at.map65_strong, HELP_MAP65_STRONG, cycle(hg.map65_strong, 2)});
    }
}

// The index ties together the setting, its area in `hg_layout.sellim` and its help number, 345 for
// the first and 352 for the eighth. A new order in `sellim_switches` needs the same order in the
// other two.
void HiresWindow::add_sellim_switches() {
    for (std::size_t i = 0; i < sellim_switches.size(); ++i) {
        const auto step = cycle(hg.*sellim_switches[i].setting, sellim_switches[i].positions);
        add_control({hg_layout.sellim[i], HELP_FIRST_SELLIM_SWITCH + static_cast<int>(i), [step] {
                         step();
                         // While the S-meter shows S/N, `sellim_par7` has to stay 1. The test
                         // comes after the step, so a click on that very switch is taken back as
                         // well.
                         if (mg.scale_type == MG_SCALE_SN)
                             hg.sellim_par7 = 1;
                     }});
    }
}

HiresWindow window;

} // namespace

// The settings are read before the window opens, as its size and buttons follow from them.
void init_hg() {
    read_hg_file();
    reset_timf2_display();
    window.open();
    hg_shown = true;
}

// Asks for the curve alone, without the scales, and does not wake the screen thread.
void make_hg_average() {
    request_redraw(redraw_hg_spectrum);
}

} // namespace nivora
