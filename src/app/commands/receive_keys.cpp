/*
 * Carries out the keys and wheel turns of the receive screen. Keys that hold in every receive mode
 * are served by receive_key itself, and the rest go to baseband_key in the modes that have a
 * baseband window. The handlers run on the command thread and mostly change shared flags, counters
 * and parameters, then ask for a redraw or wake the screen thread. Those that draw for themselves
 * hold a ScreenPause until they return.
 */
#include "app/commands/command_thread.h"
#include "app/commands/test_mode_steps.h"
#include "app/recording/playback_times.h"
#include "app/recording/record_keys.h"
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/fg.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/notices.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "displays/baseband/baseband_window.h"
#include "displays/coherent/baseband_oscilloscope.h"
#include "displays/coherent/coherent_window.h"
#include "displays/frequency/frequency_window.h"
#include "displays/readouts/corner_boxes.h"
#include "displays/screen_thread.h"
#include "displays/tx/tx_window.h"
#include "displays/waterfall/tuning.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/coherent_display.h"
#include "narrowband/spurs/spurs.h"
#include "streams/input_block.h"
#include "streams/recording/playback_state.h"
#include "wideband/listening.h"
#include "wideband/threads/stages.h"
#include "wideband/threads/wideband_threads.h"

#include <algorithm>
#include <cstdlib>

namespace nivora {
namespace {

constexpr int KEY_ALT_W = KEY_ALT_OFFSET + 'W';

bool toggle(Shared<bool>& flag) {
    flag = !flag;
    return flag;
}

/// Toggles a flag whose lamp the screen thread shows, also while nothing else wakes it.
void toggle_with_lamp(Shared<bool>& flag) {
    toggle(flag);
    wake_screen();
}

/// The other modes must not write the file of a window that they never read.
bool has_baseband_window() {
    // Relies on the order of the modes: those up to RX_MODE_QRSS have the window.
    return rx_mode <= RX_MODE_QRSS;
}

void change_wheel_step(int change) {
    // Steps below 0 need AFC. A step that is already negative without it can still climb one at a
    // time: from -2, plus gives -1, while minus goes straight to 0.
    const int lowest = afc_configured() || change > 0 ? -BG_MAX_WHEEL_STEP : 0;
    bg.wheel_step = std::clamp(bg.wheel_step + change, lowest, BG_MAX_WHEEL_STEP);
    save_bg();
    request_redraw(redraw_bg_wheel_step);
}

void next_arrow_mode() {
    bg.arrow_mode = (bg.arrow_mode + 1) % ARROW_MODES;
    save_bg();
    request_redraw(redraw_bg_buttons);
}

void set_filter_flat(double bins) {
    bg.filter_flat = static_cast<float>(bins * bg_hz_per_point);
    ++bg_change_count;
}

void tuning_arrow(int key) {
    // The added 2 lets a width of 0 bins grow: 0 becomes 2, and 10 becomes 14.
    if (key == KEY_UP)
        set_filter_flat(bg_flat_bins * 1.2 + 2);
    else if (key == KEY_DOWN && bg_flat_bins > 1)
        set_filter_flat(bg_flat_bins * 0.85 - 2);
    else if (key == KEY_RIGHT || key == KEY_LEFT)
        mouse_wheel_tune(key == KEY_RIGHT ? 1 : -1);
}

/// Up and Down change the step by which Left and Right move the baseband oscilloscope; its read-out shows it.
void oscilloscope_arrow(int key) {
    constexpr double GROWTH = 1.3;
    const int step = cg_oscill_inc;
    // A factor of 1.3 alone would leave a step of 1 where it is, so the step grows by at least 1:
    // 1 becomes 2, 10 becomes 13. The upper limit is eight times `baseb_size`, and on the way down
    // the step stops at 1.
    if (key == KEY_UP)
        cg_oscill_inc = std::min(std::max(saturate(step * GROWTH), step + 1), saturate(8.0 * baseb_size));
    else if (key == KEY_DOWN)
        cg_oscill_inc = std::max(saturate(step / GROWTH), 1);
    const ScreenPause pause;
    // Uses the step from before the change. Up and Down pass a movement of 0, so the call then
    // serves for the read-out alone.
    step_cg_oscill(key == KEY_RIGHT ? step : key == KEY_LEFT ? -step : 0);
}

void baseband_key(int key) {
    switch (key) {
    case '+': return change_wheel_step(1);
    case '-': return change_wheel_step(-1);
    case 'M': return next_arrow_mode();
    case 'W': return wav_record_toggle(false);
    case KEY_ALT_W: return wav_record_toggle(true);
    case KEY_F2: return toggle_cg_long_average();
    case KEY_UP:
    case KEY_DOWN:
    case KEY_RIGHT:
    case KEY_LEFT:
        // With Morse decoding enabled the arrows belong to the oscilloscope, and tuning by arrow
        // is not available.
        return genparm[GP_ENABLE_MORSE_DECODING] != 0 ? oscilloscope_arrow(key) : tuning_arrow(key);
    }
}

void toggle_amplitude_margins() {
    const ScreenPause pause;
    toggle(amplitude_margin_display);
    show_amplitude_margins();
    // Switching the margins either way also ends the display of delay times. The reverse does not
    // hold: toggle_delay_times leaves the flag of the margins alone.
    delay_time_display = false;
    ++timing_reset_count;
}

void toggle_delay_times() {
    const ScreenPause pause;
    // toggle gives the new state, so rates are requested when the display goes on and not when it
    // goes off.
    if (toggle(delay_time_display))
        request_rates_now();
    show_delay_times();
    ++timing_reset_count;
}

/// What a key says about itself, on one line above the waterfall's lower edge. The texts are blanked to one
/// width, so that each covers the one before.
void key_notice(const std::string& text) {
    constexpr int ROWS = 5;
    constexpr int WIDTH = 72;
    // The blanks go in front, so the text ends at the right: 50 characters get 22 blanks. The
    // limit at 0 matters for a text longer than 72, whose negative count would otherwise become a
    // huge string length.
    wg_message(std::string(std::max(WIDTH - static_cast<int>(text.size()), 0), ' ') + text, ROWS);
}

void remember_tuning() {
    fg.tune_freq = mix1_freq[0];
    save_fg();
    key_notice(format("Frequency remembered for an automatic start: %.3f kHz", listening_freq_khz.load()));
}

void spur_key(int key) {
    const int spur_mode = genparm[GP_ENABLE_AFC_SPUR_DECODE];
    // Capturing asks for more than clearing does: mode 1 exactly and room for at least one spur.
    // In mode 2, C still counts up while E merely shows its notice.
    const bool capture = spur_mode == 1 && genparm[GP_MAX_NO_OF_SPURS] != 0;
    if (key == 'C' && spur_mode != 0)
        ++spur_clear_counter;
    else if (key == 'E' && capture)
        ++spur_capture_counter;
    else
        key_notice(key == 'E' ? "E: no spur removal by key (Enable AFC/SPUR/DECODE 1, Max no of spurs)"
                              : "C: spur removal is off (Enable AFC/SPUR/DECODE)");
}

void transmit_here() {
    if (tx_active)
        tg_freq_from_rx();
    else
        key_notice("Space: no transmitter runs (V in the main menu sets one up)");
}

} // namespace

void receive_wheel(const WheelTurns& turns) {
    if (!has_baseband_window())
        return;
    // One call for each notch, so that the limits of the step apply at each. Plain turns go on as
    // one signed sum, after the step has changed.
    for (int notch = 0; notch < std::abs(turns.middle_held); ++notch)
        change_wheel_step(turns.middle_held > 0 ? 1 : -1);
    if (turns.plain != 0)
        mouse_wheel_tune(turns.plain);
}

void receive_key(int key) {
    const bool dword_input = (ui.rx_input_mode & DWORD_INPUT) != 0;
    switch (key) {
    case ' ': transmit_here(); break;
    case KEY_F1:
    case '!': mouse_help_mode(); break;
    case 'A': toggle_amplitude_margins(); break;
    case 'B':
    case 'N':
    case 'V': fg_new_center_freq(); break;
    case 'C':
    case 'E': spur_key(key); break;
    case 'F':
        // Without a file as input, or once its thread has ended, the key does nothing.
        if (input_is_file() && thread_alive(THREAD_RXFI))
            edit_playback_times();
        break;
    case 'R': remember_tuning(); break;
    case 'S': raw_record_toggle(); break;
    case 'T': toggle_delay_times(); break;
    case KEY_F3:
        toggle_with_lamp(fast_mode_flag);
        follow_playback_speed();
        break;
    case KEY_SHIFT_F3: toggle_with_lamp(playback_pause_flag); break;
    case KEY_F5: toggle_with_lamp(fft1_paused); break;
    // Goes 0, 1, 2 up to 16 and back to 0; with 32-bit input it goes from 0 to 16, then up to 48
    // and back to 0.
    case KEY_F7: added_noise_level = next_noise_level(added_noise_level, dword_input); break;
    // Thirteen states: 0 to 12, then 0 again.
    case KEY_F8: test_signal_attenuation = next_test_attenuation(test_signal_attenuation); break;
    // Each press adds one low bit to the mask: 0, 1, 3, 7 and so on. After 0x3ff, or 0x3ffff with
    // 32-bit input, it returns to 0.
    case KEY_F9: input_truncation_mask = next_truncation_mask(input_truncation_mask, dword_input); break;
    case KEY_F11: toggle(test_signal_flag); break;
    default:
        // A key that has a case above never gets to baseband_key, so a new case must not take one
        // of the keys used there.
        if (has_baseband_window())
            baseband_key(key);
    }
}

} // namespace nivora
