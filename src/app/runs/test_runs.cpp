/*
 * Runs the soundcard test, the hardware tune mode and the transmitter test. The entry points set
 * run_kind, build the receive chain with the second FFT switched off and hand two lists of threads
 * to run_input_session. The transmitter test has two stages, a spectrum and then an oscilloscope,
 * and mode_result decides whether the second follows. All of it works on the globals ui, genparm
 * and mode_result, so the order of the assignments matters.
 */
#include "app/runs/input_session.h"
#include "app/runs/mode_runs.h"
#include "app/runs/receive_chain.h"
#include "app/runs/run_windows.h"
#include "core/base/scope_exit.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/readout_flags.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "displays/frequency/frequency_window.h"
#include "displays/waterfall/waterfall_window.h"
#include "hardware/qmk/qmk.h"
#include "narrowband/narrowband_thread.h"
#include "streams/input_format.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/passband.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/setup/rx_sizes.h"

#include <algorithm>

// The modes that examine the station rather than listen with it.
namespace nivora {
namespace {

constexpr int ERR_TXTEST_NEEDS_LIVE_INPUT = 1158;

// Handed to build_receive_chain as a callback, but called directly by the oscilloscope, which
// needs the second FFT on until its buffers exist.
void without_second_fft() {
    genparm[GP_ENABLE_SECOND_FFT] = 0;
}

// The rate has to match exactly: 48000 or 192000 is refused just as normal audio or a single RF
// channel is.
bool input_suits_alignment() {
    return (ui.rx_input_mode & IQ_DATA) != 0 && ui.rx_rf_channels == 2 && ui.rx_ad_speed == 96000;
}

/// The neutral filter correction is the only one that passes the very edge of the band.
bool receiver_is_calibrated() {
    // A first point above 0.99 is taken as the neutral correction, hence as not calibrated.
    return fft1_desired[0] <= 0.99F && iq_ram_state != IQ_RAM_CLEARED;
}

/// A tenth of a second or two transforms, whichever is longer, in whole calls of the first FFT.
int alignment_bytes() {
    constexpr int MIN_FRAMES = 9600;
    const int bytes = std::max(MIN_FRAMES, 2 * fft1_size) * snd[RXAD].framesize;
    // Rounds down and adds one, so an exact multiple gets a further block. With fft1_size 8192,
    // frames of 8 bytes and blocks of 4096 bytes: 16384 * 8 = 131072, which is 32 blocks, and the
    // result is 33 * 4096 = 135168.
    return timf1_blockbytes * (bytes / timf1_blockbytes + 1);
}

// IQ_DATA stays set: four channels of I/Q become two, and two of normal audio become one.
void use_one_rf_channel() {
    ui.rx_ad_channels = (ui.rx_input_mode & IQ_DATA) != 0 ? 2 : 1;
    ui.rx_input_mode &= ~TWO_RF_CHANNELS;
    ui.rx_rf_channels = 1;
}

bool run_txtest_spectrum() {
    run_kind = RUN_TXTEST_SPECTRUM;
    genparm[GP_ENABLE_AFC_SPUR_DECODE] = 0;
    // The windows are set up only once the chain stands, and a failure of either keeps the
    // oscilloscope from following.
    if (!build_receive_chain(without_second_fft) || !set_up({{init_fg}, {init_wg}, {open_station_controls}}))
        return false;
    baseband_state = BASEBAND_IDLE;
    amplitude_margin_display = true;
    waterfall_lines_on = true;
    return run_input_session({THREAD_CMDS, THREAD_TXTE, THREAD_WDSP, THREAD_SCRE},
                             {INPUT_SLOT, THREAD_WDSP, THREAD_TXTE, THREAD_SCRE});
}

/// The chain is sized as for a second FFT, which provides timf2, but runs without one.
void run_txtest_oscilloscope() {
    constexpr int SINE_SQUARED = 2;
    run_kind = RUN_TXTEST_OSCILLOSCOPE;
    waterfall_lines_on = false;
    free_rx_buffers();
    nvr_clear_screen();
    genparm[GP_ENABLE_SECOND_FFT] = 1;
    genparm[GP_FIRST_BACKWARD_FFT_VERSION] = genparm[GP_SECOND_FORWARD_FFT_VERSION] = 0;
    genparm[GP_FIRST_FFT_WINDOW] = genparm[GP_SECOND_FFT_WINDOW] = SINE_SQUARED;
    set_rx_sizes();
    // Leaving here keeps the second FFT enabled in genparm; the guard in run_txtest_mode puts it
    // back.
    if (kill_all_flag || !init_rx_buffers(true))
        return;
    set_fft1_passband();
    without_second_fft();
    // Still holds the RESULT_RESTART that led here, which must not pass for the outcome of this
    // session.
    mode_result = RESULT_NONE;
    run_input_session({THREAD_CMDS, THREAD_POWT, THREAD_WDSP}, {THREAD_POWT, INPUT_SLOT, THREAD_WDSP});
    flush_keys();
}

} // namespace

void run_soundcard_test() {
    run_kind = RUN_SOUNDCARD_TEST;
    if (build_receive_chain(without_second_fft))
        run_input_session({THREAD_SEND, THREAD_CMDS, THREAD_ADTE}, {THREAD_SEND, INPUT_SLOT, THREAD_ADTE});
}

bool tune_mode_accepts_input() {
    if (input_suits_alignment())
        return true;
    nvr_clear_screen();
    text_at_cell(10, 10, "Incorrect soundcard settings", YELLOW);
    text_at_cell(5, 12, "Set Two Rx channels I/Q data, 96 kHz and 32 bit.", YELLOW);
    text_at_cell(13, 14, PRESS_ANY_KEY);
    await_key();
    return false;
}

void run_tune_mode() {
    run_kind = RUN_HARDWARE_TUNE;
    if (!tune_mode_accepts_input()) {
        mode_result = RESULT_MAIN_MENU;
        return;
    }
    if (!build_receive_chain(without_second_fft))
        return;
    // Asked only after the chain is built; a refusal ends the mode without starting a session.
    if (!receiver_is_calibrated()) {
        nvr_clear_screen(); // over the warnings of the receive chain
        text_at_cell(3, 10, "Calibrate the RXQA (Read docs/calibration.md)", YELLOW);
        text_at_cell(5, 13, PRESS_ANY_KEY);
        await_key();
        return;
    }
    qmk_alignment_bytes = alignment_bytes();
    run_input_session({THREAD_SEND, THREAD_TUNE, THREAD_CMDS}, {INPUT_SLOT, THREAD_SEND, THREAD_TUNE});
}

void run_txtest_mode() {
    // Refused before anything is changed, so there is nothing to put back.
    if (ui.network_flag != 0 || input_is_file())
        return nvrerr(ERR_TXTEST_NEEDS_LIVE_INPUT);

    // The parameter screens that may follow save both of these, so the test's changes must not last.
    const ScopeExit restore([format = InputFormat::in_use(), parameters = genparm] {
        format.put_in_use();
        genparm = parameters;
    });
    // Must come after the guard has taken its copies, or the reduced format would be what is
    // restored.
    use_one_rf_channel();
    if (run_txtest_spectrum() && mode_result == RESULT_RESTART)
        run_txtest_oscilloscope();
    // Runs before the guard does, so the hardware is closed while the test's settings are still in
    // use.
    close_control_hardware();
}

} // namespace nivora
