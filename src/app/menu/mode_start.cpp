/*
 * Takes a chosen mode through its whole life: checks the output's limits, gets the parameters,
 * resets the shared run state, runs the mode, releases what it used and turns its result into the
 * next step. start_mode repeats this until a step leads to the main menu or to calibration. Within
 * a pass, run_once pairs reset_run_state with release_run. step_after then reads rx_output_failed
 * and run_fault_code beside the result, so release_run must leave both as the run set them.
 */
#include "app/menu/mode_start.h"

#include "app/calibration/calibration.h"
#include "app/menu/post_run_menu.h"
#include "app/parameters/mode_selection.h"
#include "app/runs/mode_runs.h"
#include "core/memory/shortage.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/mouse.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/polarization/polarization_window.h"
#include "hardware/libraries/libftdi.h"
#include "hardware/si570/si570.h"
#include "hardware/soft66/soft66.h"
#include "network/network.h"
#include "streams/recording/playback.h"
#include "transmitter/transmitter.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/threads/wideband_threads.h"

namespace nivora {
namespace {

constexpr int MIN_DA_SPEED = 1000;

/// An output that is switched off takes any format.
void open_limits_of_disabled_output() {
    if (ui.rx_da_device_no != DEV_DISABLED)
        return;
    // These values pass output_limits_are_usable. Without them a disabled output whose channel
    // maximum is zero would send the operator to the sound set-up.
    ui.rx_min_da_bytes = ui.rx_min_da_channels = 1;
    ui.rx_max_da_bytes = ui.rx_max_da_channels = 2;
    ui.rx_min_da_speed = 5000;
    ui.rx_max_da_speed = 1'000'000;
}

bool output_limits_are_usable() {
    // Limits that are missing fail without a screen, while impossible speeds are explained first.
    // A range of 8000 to 8000 passes; 8000 to 6000 does not.
    if (ui.rx_max_da_channels == 0)
        return false;
    if (ui.rx_min_da_speed >= MIN_DA_SPEED && ui.rx_max_da_speed >= ui.rx_min_da_speed)
        return true;
    nvr_clear_screen();
    text_at_cell(3, 3, "ERROR: illegal limits for Rx D/A speed");
    text_at_cell(5, 5, PRESS_ANY_KEY);
    await_key();
    return false;
}

bool load_control_libraries() {
    // The two libraries are loaded in this order, and the second is not tried when the first
    // fails. A radio that is neither of the two named here needs no library and gives true at
    // once.
    if (ui.rx_soundcard_radio == RADIO_SOFT66)
        return load_ftdi_library() && load_soft66_library();
    return ui.rx_soundcard_radio != RADIO_ELEKTOR || load_ftdi_library();
}

void reset_run_state() {
    reset_mouse_state();
    // A run that sets no result therefore counts as RESULT_NONE, which step_after treats like a
    // normal end.
    mode_result = RESULT_NONE;
    run_fault_code = 0;
    take_shortage(); // of a run that ended for another reason
    waterfall_lines_on = rx_threads_started = rx_output_failed = false;
    fast_mode_flag = fast_playback_tail = playback_pause_flag = fft1_paused = false;
    // Settled once for each run: transmitting needs the switch on, a mode with a transmitter, live
    // input and both transmit devices defined. Playing a recording thus leaves the transmitter
    // inactive.
    tx_active = ui.tx_enable != 0 && mode_has_transmitter(rx_mode) && !input_is_file() &&
                ui.tx_ad_device_no != DEV_NOT_DEFINED && ui.tx_da_device_no != DEV_NOT_DEFINED;
}

/// A receiver may have had to settle for another rate than it was asked for.
void run_and_keep_new_rate() {
    const int rate_before = ui.rx_ad_speed;
    run_rx_mode();
    // A changed rate goes into the ui copy and brings up the main menu's notice about unsaved
    // parameters. With network input it does neither.
    if (ui.rx_ad_speed != rate_before && !net_receives()) {
        save_ui_copy();
        params_unsaved = true;
    }
}

void dispatch_mode() {
    switch (rx_mode) {
    case RX_MODE_TXTEST: return run_txtest_mode();
    case RX_MODE_TEST: return run_soundcard_test();
    case RX_MODE_TUNE: return run_tune_mode();
    case RX_MODE_RADAR: return run_radar_mode();
    default: return run_and_keep_new_rate();
    }
}

void release_run() {
    // Threads are stopped before the network is closed and the buffers are freed, since one still
    // running could be using either.
    stop_all_threads(); // when the program is killed, some may not have been stopped in their order
    net_close();
    free_rx_buffers();
    reset_mouse_state();
    close_all_windows(); // the next mode neither shows nor pushes against them
    waterfall_lines_on = rx_threads_started = false;
    // The operator's own ui comes back from its copy after a recording. That overwrites the
    // widened limits of a disabled output, so they have to be opened again for the next pass.
    if (input_is_file()) {
        restore_ui_copy();
        open_limits_of_disabled_output();
        close_playback();
    }
}

ModeResult run_once() {
    close_si570();
    nvr_clear_screen();
    close_all_windows();
    reset_run_state();
    // A failed load skips the run but still goes through release_run, so both ways out leave the
    // same state.
    if (load_control_libraries())
        dispatch_mode();
    else
        mode_result = RESULT_OPEN_FAILED;
    release_run();
    return mode_result;
}

void explain_output_failure() {
    nvr_clear_screen();
    int row = 5;
    for (const char* line :
         {"Soundcard for Rx output disabled", "Could not be opened at specified speed",
          "In duplex mode the same speed may be necessary for",
          "output and input. The device speed may be locked", "by Nivora input or some other application."})
        text_at_cell(5, row++, line);
    text_at_cell(10, 12, PRESS_ANY_KEY);
    flush_await_key();
}

void explain_out_of_memory() {
    nvr_clear_screen();
    text_at_cell(5, 5, "Out of memory. Try less demanding parameters");
    // reset_run_state emptied this before the run, so the text belongs to the run that has just
    // failed.
    text_at_cell(5, 6, take_shortage());
    text_at_cell(5, 8, PRESS_ANY_KEY);
    await_key();
}

/// With network input the parameters wait until the sender has said what it sends.
void read_parameters() {
    if (!net_receives())
        select_rx_mode();
}

/// What ended the run alone, if anything did. True when it was shown.
bool show_run_fault() {
    // Reads and clears the fault in one step, so it is shown once at most. When the program is
    // ending it is cleared without being shown.
    const int fault = run_fault_code.exchange(0);
    if (fault == 0 || kill_all_flag)
        return false;
    nvr_clear_screen();
    show_error_text(2, fault);
    return true;
}

void calibrate() {
    read_parameters();
    if (!kill_all_flag)
        calibration_menu();
    // Calibration does not pass through run_once, so it has to release the run and report a fault
    // itself. The main menu follows either way.
    release_run();
    show_run_fault();
}

NextStep step_after(ModeResult result) {
    // The order sets the priority: the end of the program, then a failed output, then a fault. The
    // mode's own result counts only when none of these applies.
    if (kill_all_flag)
        return NextStep::MAIN_MENU;
    if (rx_output_failed) {
        explain_output_failure();
        return NextStep::MAIN_MENU;
    }
    if (show_run_fault())
        return NextStep::MAIN_MENU;
    switch (result) {
    case RESULT_NONE:
    case RESULT_ENDED: return post_run_menu();
    case RESULT_SAVE_UI: save_ui_copy(); return NextStep::MAIN_MENU;
    case RESULT_OPEN_FAILED:
    case RESULT_MAIN_MENU: return NextStep::MAIN_MENU;
    case RESULT_POL_SETUP: pol_setup_screen(); return NextStep::RUN_AGAIN;
    case RESULT_RESTART: return NextStep::RUN_AGAIN;
    case RESULT_OUT_OF_MEMORY: explain_out_of_memory(); return NextStep::CHANGE_PARAMETERS;
    default: return NextStep::CHANGE_PARAMETERS;
    }
}

} // namespace

ModeEnd start_mode() {
    open_limits_of_disabled_output();
    if (!output_limits_are_usable())
        return ModeEnd::NEEDS_SOUND_SETUP;
    // A card that cannot serve is refused before the mode's parameter screens, which would be asked for
    // nothing. A recording's mode and a sender's format are known only later.
    if (rx_mode == RX_MODE_TUNE && !input_is_file() && !net_receives() && !tune_mode_accepts_input())
        return ModeEnd::MAIN_MENU;

    // Starting at RUN_AGAIN sends the first pass through read_parameters, like a repeated run.
    NextStep next = NextStep::RUN_AGAIN;
    while (next == NextStep::RUN_AGAIN || next == NextStep::CHANGE_PARAMETERS ||
           next == NextStep::OTHER_MODE) {
        // Changing parameters replaces reading them. The other steps read them again, and
        // OTHER_MODE first asks which mode the recording is to be played in.
        if (next == NextStep::CHANGE_PARAMETERS) {
            change_rx_parameters();
        } else {
            if (next == NextStep::OTHER_MODE)
                ask_recording_mode_again();
            mode_result = RESULT_NONE;
            read_parameters();
        }
        // The program may have been told to end during the parameter screens; then no run is
        // started.
        next = kill_all_flag ? NextStep::MAIN_MENU : step_after(run_once());
    }
    mode_result = RESULT_NONE;
    if (next == NextStep::CALIBRATE)
        calibrate();
    return ModeEnd::MAIN_MENU;
}

} // namespace nivora
