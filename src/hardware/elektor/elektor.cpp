// Everything here is touched by the screen thread or while it is paused, which keeps all callers apart.
#include "hardware/elektor/elektor.h"

#include "core/base/format.h"
#include "core/params/fg.h"
#include "core/params/par_file.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "hardware/control_window.h"
#include "hardware/dispatch.h"
#include "hardware/elektor/elektor_control.h"
#include "hardware/libraries/libftdi.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int MAX_XTAL_FINE = 255;
constexpr int MAX_STEP_KHZ = 1000;

// The one record behind the window, the file and the control. It stands above `window`, whose
// constructor takes it.
ElektorRecord egr;
std::optional<ElektorControl> control; ///< from open_elektor to the end of the run

std::string file_name() {
    return std::string(rx_mode_names[rx_mode].par_file) + "_hwd_egr";
}

// The entries point into egr, so reading the file through them changes the record directly.
std::vector<Parameter> file_lines() {
    // The keys name the bands from the lowest, but the values stand from the highest.
    constexpr std::array xtal_keys{"xtal_fine_0.1-0.8    ", "xtal_fine_0.4-1.6    ", "xtal_fine_0.8-3.2    ",
                                   "xtal_fine_2-8        ", "xtal_fine_4-16       ", "xtal_fine_10-30      "};
    constexpr std::array step_keys{"freq_incr_0.1-0.8    ", "freq_incr_0.4-1.6    ", "freq_incr_0.8-3.2    ",
                                   "freq_incr_2-8        ", "freq_incr_4-16       ", "freq_incr_10-30      "};
    std::vector<Parameter> lines{{"egr_xleft            ", &egr.xleft},
                                 {"egr_ytop             ", &egr.ytop},
                                 {"mux_number           ", &egr.egr_mux, {0, ELEKTOR_AUTOMATIC_INPUT}}};
    // So the key for 0.1-0.8 goes with index 0, the highest band. Putting the keys in the order of
    // the values would give the numbers in existing files to other bands.
    for (int band = 0; band < ELEKTOR_BANDS; ++band)
        lines.push_back({xtal_keys[band], &egr.xtal_fine[band], {0, MAX_XTAL_FINE}});
    for (int band = 0; band < ELEKTOR_BANDS; ++band)
        lines.push_back({step_keys[band], &egr.freq_incr_khz[band], {0, MAX_STEP_KHZ}});
    // Despite its key, this line holds was_opened, which open_elektor sets to 1 after both
    // settings were sent.
    lines.push_back({"offs_khz_band_BIG    ", &egr.was_opened});
    return lines;
}

int& aerial_input() {
    return egr.egr_mux;
}

// Needs an open control, and gives the value of the band in use at the moment of the call. Do not
// keep the reference over a change of frequency, which may change the band.
int& xtal_fine() {
    return egr.xtal_fine[control->oscillator().band];
}

int& step_khz() {
    return egr.freq_incr_khz[control->oscillator().band];
}

// Brings the gain to one of three steps, 0, -10 or -20: -4 gives 0, -5 and -14 give -10, and -15
// gives -20.
void fit_gain() {
    fg.gain_inc = 10;
    fg.gain = fg.gain >= -4 ? 0 : fg.gain < -14 ? -20 : -10;
}

/// A control only changes the record. Making the window, which follows, sends what has changed.
class ElektorWindow final : public ControlWindow {
public:
    ElektorWindow() : ControlWindow(egr, WINTYPE_ELEKTOR) {}

    void show_egr() const {
        if (!shown())
            return;
        text_at(17.5, 0.35, format(" NIVORA SDR (Elektor USB)   %s", mode_name()), YELLOW);
        text_at(0.5, 1.5, format(" Aerial Mux:      %d ", aerial_input()), WHITE);
        text_at(1.5, 2.5, fit_text(format("Freq incr (Khz): %d", step_khz()), 25), WHITE);
        text_at(1.5, 3.5, fit_text(format("Fine tune Xtal : %d", xtal_fine()), 25), WHITE);
        text_at(31, 1.5, format_freq_29("Elektor Freq: ", control->oscillator().receive_hz()), LIGHT_GREEN);
        // Empty when there is no preselector for the input in use. Otherwise its number is shown,
        // counted from two below the input: input 3 has preselector 1.
        const auto value = control->preselector();
        text_at(31, 3.5,
                fit_text(value ? format("Preselect: %d     %5d", control->input_in_use() - 2, *value)
                               : "Preselect: none",
                         22),
                LIGHT_GREEN);
    }

    // A failed write of the parameter file is deliberately passed over. The preselector's values
    // are not in file_lines(), and are left to the control.
    void save() override {
        static_cast<void>(write_par_file(file_name(), file_lines()));
        control->write_elektor_preselector();
    }

private:
    void lay_out() override {
        draw_dividers();
        add_arrows(1, aerial_input, ELEKTOR_AUTOMATIC_INPUT);
        add_arrows(2, step_khz, MAX_STEP_KHZ);
        add_arrows(3, xtal_fine, MAX_XTAL_FINE);
        // Steps start from 0 when there is no value yet. Each arrow copies its own step, because
        // it is used long after the loop has ended.
        for (const auto& [column, step] : {std::pair(54.0, -10), {55.5, -1}, {57.0, +1}, {58.5, +10}})
            add_arrow(column, 3, step > 0 ? GLYPH_UP : GLYPH_DOWN, [step = step] {
                control->set_preselector(control->preselector().value_or(0) + step, true);
            });

        add_entry(18.5, 1, 1,
                  [](int input) { set_if_within(aerial_input(), input, ELEKTOR_AUTOMATIC_INPUT); });
        // A number out of range is brought to the nearest limit, 0 to 1 and 5000 to 1000, where
        // the other entries ignore it.
        add_entry(18.5, 5, 2, [](int khz) { step_khz() = std::clamp(khz, 1, MAX_STEP_KHZ); });
        add_entry(18.5, 4, 3, [](int value) { set_if_within(xtal_fine(), value, MAX_XTAL_FINE); });
        // Sends the changed settings, then redraws the text and saves. It stands before the next
        // test, which thus sees the preselector as it is after sending.
        set_elektor_frequency();
        // A value can be typed only when the aerial input is chosen by hand and has a preselector.
        if (control->preselector() && aerial_input() != ELEKTOR_AUTOMATIC_INPUT)
            add_entry(50, 3, 3, [](int value) {
                if (value >= 0 && value <= PreselectorCurve::MAX_VALUE)
                    control->set_preselector(value, false);
            });
    }

    static void set_if_within(int& setting, int value, int highest) {
        if (value >= 0 && value <= highest)
            setting = value;
    }

    // `setting` is a function and not a reference, so a click changes the value of the band then
    // in use. A step past 0 or `highest` does nothing.
    void add_arrows(int line, int& (*setting)(), int highest) {
        add_arrow(29, line, GLYPH_UP, [=] { set_if_within(setting(), setting() + 1, highest); });
        add_arrow(27.5, line, GLYPH_DOWN, [=] { set_if_within(setting(), setting() - 1, highest); });
    }
};

ElektorWindow window;

} // namespace

// Gives false, with no control left behind, if the library does not load or the hardware does not
// take both settings.
bool open_elektor() {
    const ScreenPause pause;
    if (!load_ftdi_library())
        return false;
    // One value out of its limits is enough to put the whole record back to its defaults, and the
    // window with it.
    if (const auto lines = file_lines(); !read_par_file(file_name(), lines) || !within_limits(lines)) {
        egr = {};
        window.set_default_place();
    }
    // Comes after the record has been read or reset, since the control is made from it.
    control.emplace(egr);
    fit_gain();
    if (!control->elektor_send_frequency() || !control->send_gain()) {
        control.reset();
        return false;
    }
    egr.was_opened = 1;
    window.open_for_run();
    set_hardware_frequency(); // for the frequency scale, should the centre have been out of range
    return true;
}

// From here on, set_elektor_gain and elektor_freq_update no longer reach the hardware.
void close_elektor() {
    control.reset();
}

void set_elektor_frequency() {
    const ScreenPause pause;
    // Set before the test, so it holds without an open control too.
    fg.direction = 1;
    if (!control)
        return;
    control->elektor_send_frequency();
    window.show_egr();
    window.save();
}

void set_elektor_gain() {
    const ScreenPause pause;
    // Done even without a control, so that fg.gain stays on one of the three steps.
    fit_gain();
    if (control)
        control->send_gain();
}

void elektor_freq_update(double listening_freq_khz) {
    if (!control)
        return;
    // Redraws only when the preselector has moved. Going from none to a value counts as a change,
    // and from 40 to 40 does not.
    const auto before = control->preselector();
    control->follow_listening_frequency(listening_freq_khz);
    if (control->preselector() != before)
        window.show_egr();
}

// There is nothing to ask or save: it only tries the library and waits for a key.
void elektor_setup() {
    if (!load_ftdi_library())
        return;
    nvr_clear_screen();
    text_at_cell(3, 3, "Elektor selected. (Nothing to do)");
    text_at_cell(3, 6, PRESS_ANY_KEY);
    await_key();
}

} // namespace nivora
