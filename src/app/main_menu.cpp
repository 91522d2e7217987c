#include "app/main_menu.h"

#include "app/first_setup.h"
#include "app/menu/menu_screens.h"
#include "app/menu/mode_start.h"
#include "app/network_setup.h"
#include "app/parameters/mode_selection.h"
#include "app/recording/raw_to_wav.h"
#include "app/recording/select_recording.h"
#include "app/runs/input_session.h"
#include "app/sound_setup/sound_setup.h"
#include "core/params/converter.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/params/ui_file.h"
#include "core/platform/clock.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/sys_command.h"
#include "displays/eme/eme_setup.h"
#include "hardware/extio/extio.h"
#include "hardware/libraries/libftdi.h"
#include "hardware/qmk/qmk.h"
#include "hardware/receivers/catalogue.h"
#include "hardware/si570/si570.h"
#include "hardware/soft66/soft66.h"
#include "network/network.h"
#include "streams/recording/playback.h"
#include "streams/sound/portaudio.h"

#include <algorithm>
#include <utility>

namespace nivora {
namespace {

constexpr int HELP_MAIN_MENU = 2;

void clamp_dma_rates() {
    constexpr int LOWEST = 10, HIGHEST = 5000, USUAL_MIN = 30, USUAL_MAX = 300;
    if (ui.max_dma_rate < LOWEST || ui.max_dma_rate > HIGHEST)
        ui.max_dma_rate = USUAL_MAX;
    if (ui.min_dma_rate < LOWEST || ui.min_dma_rate > ui.max_dma_rate)
        ui.min_dma_rate = std::min(USUAL_MIN, ui.max_dma_rate);
}

ThreadSlot live_input_slot() {
    if (net_receives())
        return net_receives(NET_RECEIVE_FFT1) ? THREAD_RXFN : THREAD_RXRN;
    if (ui.use_extio != 0 && ui.extio_type != EXTIO_TYPE_SOUNDCARD)
        return THREAD_EXIO;
    const Receiver* receiver = find_receiver(ui.rx_ad_device_no);
    return receiver != nullptr ? static_cast<ThreadSlot>(receiver->thread_slot) : THREAD_RXAD;
}

/// The changes of a set-up screen last until the program ends, or for good once W has been pressed. A screen
/// left without a change leaves nothing to save.
void keep_setup(bool changed) {
    if (changed)
        params_unsaved = true;
    save_ui_copy();
}

void set_up_receiver() {
    restore_ui_copy();
    forget_playback();
    sys_command_wait(SYS_COMMAND_RX_SETUP);
    network_setup(false);
    keep_setup(rx_setup_changed);
}

void set_up_transmitter() {
    tx_setup_mode = true;
    sys_command_wait(SYS_COMMAND_TX_SETUP);
    tx_setup_mode = false;
    keep_setup(ui != UI_SAVED_COPY);
}

void set_up_network() {
    ui.network_flag = NET_RECEIVE_BITS;
    network_setup(true);
    keep_setup(ui != UI_SAVED_COPY);
}

void toggle_network_output() {
    ui.network_flag = (ui.network_flag & NET_RECEIVE_BITS) | (net_sends() ? 0 : NET_SEND_BITS);
    network_setup(false);
    refuse_faulty_send_address();
    keep_setup(ui != UI_SAVED_COPY);
}

/// The test measures the station's own signal, which neither the network nor a recording carries. Said
/// before its parameters are asked for; the run itself would have to stop the program.
bool txtest_can_run() {
    if (ui.network_flag == 0)
        return true;
    nvr_clear_screen();
    text_at_cell(5, 5, "TX TEST needs a live input, and the network off.");
    text_at_cell(5, 6, "Switch the network off first: T for its output, N for its input.");
    text_at_cell(5, 8, PRESS_ANY_KEY);
    await_key();
    return false;
}

void receive_live(RxMode mode) {
    if (!mode_is_offered(mode) || (mode == RX_MODE_TXTEST && !txtest_can_run()))
        return;
    rx_mode = mode;
    rx_input_thread = live_input_slot();
    const bool input_is_set_up =
        ui.rx_ad_device_no != DEV_NOT_DEFINED && (net_receives() || ui.rx_input_mode >= 0);
    if (!input_is_set_up || start_mode() == ModeEnd::NEEDS_SOUND_SETUP)
        set_up_receiver();
}

void play_recording(RecordingList list, ListChoice choice) {
    if (net_receives())
        return;
    rx_input_thread = THREAD_RXFI;
    if (ui.rx_da_device_no == DEV_NOT_DEFINED ||
        (select_recording(list, choice) && start_mode() == ModeEnd::NEEDS_SOUND_SETUP))
        set_up_receiver();
}

/// The keys that a newcomer does not have.
void serve_skilled_key(int key) {
    switch (key) {
    case '5': return raw_to_wav();
    case 'T': return toggle_network_output();
    case 'M': return eme_setup_screen();
    case 'N': return set_up_network();
    case 'V': return is_expert() ? set_up_transmitter() : void();
    case 'Z': return ui.rx_soundcard_radio == RADIO_QMK ? parport_test() : void();
    case KEY_F8: return show_font_table();
    case KEY_F9: return emergency_light();
    }
}

void serve_key(int key) {
    switch (key) {
    case '1': return play_recording(RecordingList::RAW, ListChoice::FIRST_LINE);
    case '2': return play_recording(RecordingList::WAV, ListChoice::FIRST_LINE);
    case '3': return play_recording(RecordingList::RAW, ListChoice::ASK);
    case '4': return play_recording(RecordingList::WAV, ListChoice::ASK);
    case 'S': first_setup_dialogue(); return keep_setup(true);
    case KEY_CTRL_F: return init_user_font();
    case 'U': return set_up_receiver();
    case KEY_F1:
    case '!': return help_message(HELP_MAIN_MENU);
    }
    if (key >= 'A' && key < 'A' + RX_MODE_COUNT)
        receive_live(static_cast<RxMode>(key - 'A'));
    else if (!is_newcomer())
        serve_skilled_key(key);
}

/// When the audio library cannot be started, the operator may give up the sound cards that need it.
/// False when that has changed `ui`.
bool start_audio_library() {
    mode_result = RESULT_NONE;
    sys_command_wait(SYS_COMMAND_PORTAUDIO_START);
    if (mode_result == RESULT_NONE)
        return true;
    nvr_clear_screen();
    int row = 5;
    for (const char* line :
         {"Something has gone wrong with your setup.", "Exit with ESC and fix your libraries or press enter",
          "to clear soundcard settings. It would then be necessary", "to re-configure all soundcards."})
        text_at_cell(5, row++, line);
    await_key();
    ui.native_alsa = 0;
    ui.rx_ad_device_no = ui.rx_da_device_no = ui.tx_ad_device_no = ui.tx_da_device_no = DEV_NOT_DEFINED;
    save_ui_copy();
    return false;
}

/// Gives the key that ends the listing, which is also the next command.
int save_setup(int row) {
    if (const std::string refused = write_par_userint(); !refused.empty()) {
        clear_rows(std::min(row, screen_last_row), screen_last_row);
        show_refusal(row, refused);
        return await_upper_key();
    }
    params_unsaved = false;
    show_saved_setup(row);
    // G makes a picture of the listing; it is then done with and does not also start QRSS CW.
    const int key = await_cmd_key();
    return key == 'G' ? KEY_NONE : key;
}

/// One round of the menu. `menu_replay_key` is a command that was given before the menu was drawn, or
/// KEY_NONE. Gives the same for the next round.
int serve_menu(int menu_replay_key, bool first_round) {
    constexpr int GLIMPSE_US = 300'000;
    restore_ui_copy();
    const int help_row = draw_main_menu();
    if (first_round)
        show_library_package(help_row + 3);
    nvr_refresh_screen();
    if (menu_replay_key != KEY_NONE && !first_round)
        nvr_sleep(GLIMPSE_US);
    const int key = menu_replay_key != KEY_NONE ? menu_replay_key : await_upper_key();
    if (kill_all_flag)
        return KEY_NONE;

    // W only writes the file. The audio library waits for the next key: one that cannot start, as when the
    // descriptors run short, would hold the save up for its whole time limit and hide why the save failed.
    if (key == 'W' || !start_audio_library())
        return kill_all_flag ? KEY_NONE : save_setup(help_row + 1);
    serve_key(key);
    forget_playback();
    forget_recording_settings();
    calib_run_flag = false;
    autostart_tune = 0;
    resume_listening_hz = -1.0;
    return KEY_NONE;
}

int autostart_key() {
    const bool wanted = is_expert() && ui.autostart >= 'A' && ui.autostart <= 'A' + RX_MODE_QRSS;
    autostart_tune = wanted ? 1 : 0;
    return wanted ? ui.autostart : KEY_NONE;
}

void start_services() {
    read_own_info();
    nvr_start_thread(THREAD_SYS);
    clamp_dma_rates();
    converter_lo_from_ui();
    network_setup(false);
    save_ui_copy();
}

void end_program() {
    close_si570();
    if (portaudio_started)
        sys_command_wait(SYS_COMMAND_PORTAUDIO_STOP);
    stop_threads({THREAD_SYS});
    show_end_screen();
    unload_ftdi_library();
    unload_soft66_library();
}

} // namespace

void main_menu() {
    start_services();
    int next_key = autostart_key();
    for (bool first_round = true; !kill_all_flag; first_round = false)
        next_key = serve_menu(next_key, first_round);
    end_program();
}

} // namespace nivora
