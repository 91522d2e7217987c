/*
 * Serves the keyboard and the mouse wheel while a run lasts. Each round waits for a key or a wheel
 * turn, passes the wheel turns on first and then the key. A key is tried as a command common to
 * the runs, then as input to an open number entry, and last as a key of the current run kind.
 * False from any of these makes the thread's body return, which ends the run.
 */
#include "app/commands/command_thread.h"

#include "app/calibration/calibration.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/mouse.h"
#include "core/screen/num_entry.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/ad_test.h"
#include "displays/tx/timf2_oscill.h"
#include "hardware/qmk/qmk.h"
#include "wideband/first_fft/power_sums.h"

namespace nivora {
namespace {

constexpr int KEY_ALT_Z = KEY_ALT_OFFSET + 'Z';

/// A window must not lose its thread in the middle of a drag.
void await_mouse_release() {
    constexpr int POLL_US = 20'000;
    constexpr int PATIENT_POLLS = 50;
    for (int polls = 0; mouse_dragging() && !stop_requested(THREAD_CMDS); ++polls) {
        // 50 polls of 20 ms make one second. The test for equality draws the message once, not at
        // each later poll.
        if (polls == PATIENT_POLLS) {
            nvr_clear_screen();
            text_at_cell(10, 10, "WAITING FOR MOUSE BUTTON TO BE RELEASED");
            nvr_refresh_screen();
        }
        nvr_sleep(POLL_US);
    }
}

/// False when the key ends the run.
bool mode_key(int key) {
    switch (run_kind) {
    case RUN_RECEIVE: receive_key(key); break;
    case RUN_TXTEST_OSCILLOSCOPE: timf2_oscill_key(key); break;
    case RUN_SOUNDCARD_TEST: adtest_key(key); break;
    case RUN_HARDWARE_TUNE: qmk_alignment_key(key); break;
    case RUN_IQ_CALIBRATION:
    case RUN_PULSE_ADJUSTMENT:
    case RUN_PULSE_COLLECTION: return calibration_key(key);
    case RUN_TXTEST_SPECTRUM:
        if (key != KEY_F4)
            break;
        // Set before the run ends, because X also ends it and leaves `mode_result` as it is.
        mode_result = RESULT_RESTART;
        return false;
    }
    return true;
}

/// False when the key ends the run.
bool serve_key(int key) {
    // X, Z and Alt-Z are ordinary input while a text is typed. During other entries they keep
    // their meaning as commands.
    const bool typing_text = num_entry_kind == NUM_ENTRY_TEXT;
    if (key == 'X' && !typing_text) {
        await_mouse_release();
        return false;
    }
    if (key == 'Z' && !typing_text)
        ++timing_reset_count;
    else if (key == KEY_ALT_Z && !typing_text)
        ++correlation_reset_counter;
    else if (num_entry_kind != NUM_ENTRY_NONE)
        edit_num_entry(key);
    else
        return mode_key(key);
    return true;
}

} // namespace

void user_command_thread() {
    take_wheel_turns(); // a notch that came as the run before ended
    while (keep_running(THREAD_CMDS)) {
        // Also returns for wheel turns alone; the key is then KEY_NONE and must not reach
        // serve_key.
        const int key = await_cmd_key_or(wheel_turns_waiting);
        if (const WheelTurns turns = take_wheel_turns(); turns.plain != 0 || turns.middle_held != 0)
            receive_wheel(turns);
        if (key != KEY_NONE && !serve_key(key))
            return;
    }
}

} // namespace nivora
