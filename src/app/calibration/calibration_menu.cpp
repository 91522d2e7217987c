/*
 * Offers the operator a menu of calibration steps and runs the one chosen. calibration_menu builds
 * a receive chain with settings of its own, opens the passband, draws the items that fit
 * ui.rx_input_mode and waits for a key; a scope guard puts genparm and the margin display back on
 * the way out. Steps that need a stored filter correction go through a wrapper that tests
 * CALIB_FILTER first. calibration_key is the second way in and hands one key to the step that
 * run_kind names.
 */
#include "app/calibration/calibration.h"

#include "app/calibration/plot.h"
#include "app/calibration/steps.h"
#include "app/parameters/genparm_table.h"
#include "app/runs/receive_chain.h"
#include "core/base/saturate.h"
#include "core/base/scope_exit.h"
#include "core/params/fg.h"
#include "core/params/readout_flags.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "dsp/windows.h"
#include "wideband/calibration/pulse_finder.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/passband.h"
#include "wideband/rings/fft1.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_CALIBRATION_IQ_INPUT = 302;
constexpr int HELP_CALIBRATION_REAL_INPUT = 303;

constexpr int MIN_PULSES_PER_TRANSFORM = 5;
constexpr float MAX_PULSE_LEVEL = 0.9F; // of full scale

bool input_has(int bit) {
    return (ui.rx_input_mode & bit) != 0;
}

/// A first FFT about four times as fine as the mode's, with a window of low side lobes, and nothing after it.
void set_calibration_parameters() {
    // Copied before the loop below sets each row to its minimum, since the mode's FFT version,
    // window and bandwidth are still needed afterwards.
    const auto mode = genparm;
    for (int row = 0; row < GENPARM_SETTINGS; ++row)
        genparm[row] = genparm_table[row].min;
    genparm[GP_FIRST_FORWARD_FFT_VERSION] = mode[GP_FIRST_FORWARD_FFT_VERSION];
    genparm[GP_FIRST_FFT_WINDOW] = CALIBRATION_WINDOW_POWER;

    const int quarter_bandwidth = mode[GP_FIRST_FFT_BANDWIDTH] / 4;
    // A window with more overlap leaves a smaller share of new samples, and the bandwidth is
    // scaled by the ratio of those shares. A bandwidth of 100 is first cut to 25; with overlaps of
    // 0.5 and 0.75 the widening is 0.5 / 0.25 = 2, so 50 is asked for.
    const float widening =
        (1 - window_overlap(mode[GP_FIRST_FFT_WINDOW])) / (1 - window_overlap(CALIBRATION_WINDOW_POWER));
    genparm[GP_FIRST_FFT_BANDWIDTH] = saturate(0.5F + static_cast<float>(quarter_bandwidth) * widening);
}

void show_refusal(std::initializer_list<std::string_view> lines) {
    write_lines(5, 5, lines);
    text_at_cell(5, 10, PRESS_ANY_KEY);
    await_key();
}

void run_filter_calibration() {
    const std::optional<PulseGenerator> generator = adjust_pulse_generator();
    nvr_clear_screen();
    if (!generator)
        return;
    // Real input counts two samples for one complex sample, so its period is halved before the
    // test against fft1_size / 5. With an fft1_size of 16384 the limit is 3276: a pulse_period of
    // 4000 is refused for I/Q input, but counts as 2000 for real input and passes.
    const float period = generator->pulse_period / (input_has(IQ_DATA) ? 1 : 2);
    if (period > static_cast<float>(fft1_size / MIN_PULSES_PER_TRANSFORM))
        show_refusal({"Pulse repetition frequency too low.", "Increase PRF or set fft1 bandwidth lower to",
                      "increase transform size."});
    else if (generator->pulse_peak_fraction > MAX_PULSE_LEVEL)
        show_refusal({"Pulses too strong (above 90%)"});
    else
        calibrate_filters(period);
}

/// The filter correction was measured through the present I/Q correction and would not fit another.
void run_iq_calibration() {
    if (!(calib_flags & CALIB_FILTER)) {
        calibrate_iq_balance();
        return;
    }
    nvr_clear_screen();
    text_at_cell(5, 5, "The amplitudes are already calibrated.");
    text_at_cell(1, 6, "Exit from Nivora and remove the file " + make_filtercorr_filename());
    text_at_cell(5, 8, PRESS_ANY_KEY);
    await_key();
}

void no_filtercorr_message() {
    nvr_clear_screen();
    text_at_cell(5, 5, "There is no calibration function.");
    // The letter must be the one that run_filter_calibration has in the menu: B in IQ_INPUT_ITEMS,
    // A in REAL_INPUT_ITEMS.
    text_at_cell(5, 7,
                 input_has(IQ_DATA) ? "Run B first for amplitude and phase calibration"
                                    : "Run A first for amplitude and phase calibration");
    text_at_cell(8, 9, PRESS_ANY_KEY);
    await_cmd_key();
}

// Joins the check and the step into a plain function that MenuItem::run can hold. The flag is read
// when the item is chosen, not when the menu is drawn.
template <void (*step)()>
void with_stored_correction() {
    if (calib_flags & CALIB_FILTER)
        step();
    else
        no_filtercorr_message();
}

struct MenuItem {
    char key;
    const char* text;
    void (*run)();
};

// The I/Q balance item must stay first, because menu_items drops the first entry for digital I/Q.
constexpr MenuItem IQ_INPUT_ITEMS[] = {
    {'A', "Calibrate I/Q phase and amplitude.", run_iq_calibration},
    {'B', "Calibrate total amplitude and phase", run_filter_calibration},
    {'C', "Remove center discontinuity", with_stored_correction<filtercal_remove_center_discontinuity>},
    {'D', "Refine amplitude and phase correction", with_stored_correction<refine_filtercorr>},
};

constexpr MenuItem REAL_INPUT_ITEMS[] = {
    {'A', "Calibrate frequency response", run_filter_calibration},
    {'B', "Refine amplitude and phase correction", with_stored_correction<refine_filtercorr>},
};

/// I and Q that were made digitally are in balance already.
std::span<const MenuItem> menu_items() {
    if (!input_has(IQ_DATA))
        return REAL_INPUT_ITEMS;
    return std::span(IQ_INPUT_ITEMS).subspan(input_has(DIGITAL_IQ) ? 1 : 0);
}

void show_menu() {
    constexpr int ROW_OF_A = 9;
    begin_calibration_screen(CALIB_STEP_MENU);
    if (input_has(IQ_DATA) && !input_has(DIGITAL_IQ))
        write_lines(1, 5,
                    {"Running in IQ mode (direct conversion receiver)",
                     "The I/Q phase and amplitude should be calibrated before",
                     "the total amplitude and phase response is calibrated"});
    int row = 0;
    for (const MenuItem& item : menu_items()) {
        // The row follows from the letter: C stands in row 9 + 2 = 11, and row 9 stays empty when
        // A is left out. After the loop, row is that of the last item and places the closing
        // lines.
        row = ROW_OF_A + item.key - 'A';
        text_at_cell(5, row, item.key + std::string("=> ") + item.text);
    }
    write_lines(5, row + 1, {"X=> Skip", "F1 or !=> Help"});
}

// Keys that match no item are ignored. One step or one help text ends the wait.
void run_chosen_step() {
    const std::span<const MenuItem> items = menu_items();
    for (int key = await_cmd_key(); !kill_all_flag && key != 'X'; key = await_cmd_key()) {
        if (is_help_key(key))
            return help_message(input_has(IQ_DATA) ? HELP_CALIBRATION_IQ_INPUT : HELP_CALIBRATION_REAL_INPUT);
        if (const auto item = std::ranges::find(items, key, &MenuItem::key); item != items.end())
            return item->run();
    }
}

} // namespace

void calibration_menu() {
    calib_run_flag = true;
    passband_direction = 1;
    // Made before build_receive_chain, whose callback overwrites genparm, so that the early return
    // restores it too. exchange switches the margin display on and hands its former value to the
    // guard.
    const ScopeExit restore([mode = genparm, margins = amplitude_margin_display.exchange(true)] {
        genparm = mode;
        amplitude_margin_display = margins;
    });

    nvr_clear_screen();
    if (!build_receive_chain(set_calibration_parameters))
        return;
    open_fft1_passband();
    show_menu();
    run_chosen_step();
}

bool calibration_key(int key) {
    switch (run_kind) {
    case RUN_IQ_CALIBRATION: return iq_balance_key(key);
    case RUN_PULSE_ADJUSTMENT: return pulse_generator_key(key);
    default: return pulse_collection_key(key);
    }
}

} // namespace nivora
