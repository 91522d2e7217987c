/*
 * Lets the operator choose the sound card and format for the transmitter's output and microphone.
 * Both choices follow one path: start the tests of the streams already chosen, pick a device
 * through PortAudio or the wave-device list, then end the tests whatever the outcome. Device
 * queries are thus answered while the other streams hold their cards. The output comes first,
 * because the microphone is chosen with the output running. Results go straight into `ui`, where
 * DEV_NOT_DEFINED marks a stream without a device.
 */
#include "app/sound_setup/questions.h"
#include "app/sound_setup/sound_tests.h"
#include "app/sound_setup/tx_screens.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/screen/keyboard.h"
#include "core/threads/kill.h"
#include "transmitter/setup/tx_menu.h"

namespace nivora {
namespace {

// Codes count from zero, so the count that includes RADIO_SI570 is one more than its value.
constexpr int TX_CONTROL_HARDWARE_COUNT = RADIO_SI570 + 1;

// With tx_enable at 0 the transmitter does not run during reception, so its devices need not work
// beside the receiver's and no test is started.
bool start_receiver_tests() {
    return ui.tx_enable == 0 || start_sound_tests({RXAD, RXDA});
}

// Asks for rate and width until the device accepts them or the operator gives up. The values are
// stored before the query, so a refused attempt stays in `ui`; choose_device then clears the
// device number.
bool choose_wave_output() {
    const WaveDeviceList list(WaveDirection::PLAYBACK, "Select SOUNDCARD device for Tx output");
    Page page = list.show();
    if (list.usable_count() == 0) {
        page.say("No output device detected while RX is running.");
        page.press_any_key();
        return false;
    }
    ui.tx_da_device_no = list.ask(page, "Select device for Tx output by line number>");
    page = Page::cleared();
    select_tx_format(page.row);
    ask_extensible_format(page, EXTENSIBLE_TXDA);
    while (!kill_all_flag) {
        WaveFormat format = ask_wave_format(page, EXTENSIBLE_TXDA);
        // ask_wave_format proposes two channels; the number held in `ui` takes its place.
        format.channels = ui.tx_da_channels;
        ui.tx_da_speed = format.rate;
        ui.tx_da_bytes = format.sample_bytes;
        const WaveError error = query_wave_format(WaveDirection::PLAYBACK, ui.tx_da_device_no, format);
        if (error == WaveError::NONE)
            return true;
        if (!explain_refusal(page, error))
            break;
    }
    return false;
}

int select_txad_speed(Page& page, int lowest, int highest) {
    page.skip();
    return page.ask_int(format("Select microphone A/D speed %d to %d", lowest, highest), 6, lowest, highest);
}

/// One channel if the device allows it, else two; 16 bits if it refuses 24.
WaveError settle_microphone_format(int rate, int sample_bytes) {
    // For 24 bits, carried in 4 bytes, the order is 4 bytes with one channel, 4 with two, 2 with
    // one, 2 with two. BAD_FORMAT is returned only if all of these are refused.
    WaveError error = WaveError::BAD_FORMAT;
    for (const int bytes : {sample_bytes, 2}) {
        for (const int channels : {1, 2}) {
            error = query_wave_format(WaveDirection::CAPTURE, ui.tx_ad_device_no, {channels, bytes, rate});
            // Only a refused format is worth another attempt. Any other result, success or an
            // error such as BUSY, ends the search and is returned with the format that met it.
            if (error == WaveError::BAD_FORMAT)
                continue;
            ui.tx_ad_speed = rate;
            ui.tx_ad_bytes = bytes;
            ui.tx_ad_channels = channels;
            // Follows the width that was settled, so falling back to 16 bits also clears the
            // extended format.
            set_sound_flag(EXTENSIBLE_TXAD, bytes == 4);
            return error;
        }
    }
    return error;
}

bool choose_wave_microphone() {
    const WaveDeviceList list(WaveDirection::CAPTURE,
                              "Select SOUNDCARD device for TX microphone input from list ");
    Page page = list.show();
    if (!has_usable_input(list, page))
        return false;
    ui.tx_ad_device_no = list.ask(page, "Select device for microphone input by line number>");
    show_resampling_warning(page);
    while (!kill_all_flag) {
        const bool wide = page.ask_either("Select no of bits (16/24):", 16, 24) == 24;
        if (wide)
            page.say("Device set to use the extended format");
        const WaveError error = settle_microphone_format(select_txad_speed(page, 8000, 192000), wide ? 4 : 2);
        if (error == WaveError::NONE)
            return true;
        if (!explain_refusal(page, error))
            break;
    }
    return false;
}

/// Leaves the stream without a device when the operator finds none.
bool choose_device(SoundRole role, bool (*choose_wave_device)()) {
    // Declining at the PortAudio question skips both ways of choosing and counts as no choice.
    const bool chosen =
        ask_use_portaudio(role) && (uses_portaudio(role) ? pa_select_device(role) : choose_wave_device());
    // The wave choosers store the number before the format is settled, so a failure has to take it
    // back.
    if (!chosen)
        device_number_of(role) = DEV_NOT_DEFINED;
    return chosen;
}

void ask_pilot_tone() {
    Page page = Page::cleared(4, 2);
    page.say("The tx pilot tone may control fast Rx/Tx switching.");
    ui.tx_pilot_tone_db = page.ask_int("Set pilot tone level in dB below signal (50-130)", 3, 50, 130);
    ui.tx_pilot_microsec = page.ask_int("Set prestart in microseconds (0-100000)", 6, 0, 100000);
    page.skip();
    page.say(SAVE_REMINDER, WHITE);
    page.press_any_key();
}

} // namespace

void choose_tx_output() {
    // Cleared before the menu, so leaving with any key but A ends with neither output nor
    // microphone.
    ui.tx_da_device_no = ui.tx_ad_device_no = DEV_NOT_DEFINED;
    set_sound_flag(USE_PA_TXDA | USE_PA_TXAD, false);
    Page page = Page::cleared(2, 10);
    page.say("SELECT HARDWARE FOR TX", YELLOW);
    page.column = 4;
    page.say_lines({"", "A = Soundcard", "B = bladeRF", "C = OpenHPSDR", ""});
    const int key = await_cmd_key();
    if (key == 'B' || key == 'C') { // both are receivers here; the transmitter sends through a sound card
        page.say("Nivora transmits only through a soundcard: choose A.");
        page.press_any_key();
    }
    if (key != 'A')
        return;

    ui.tx_soundcard_radio = RADIO_UNDEF;
    // If the receiver tests fail, no device is asked for and the output stays undefined from
    // above.
    const bool chosen = start_receiver_tests() && choose_device(TXDA, choose_wave_output);
    end_sound_tests();
    if (chosen)
        ui.tx_soundcard_radio =
            ask_control_hardware(Page::cleared(4, 9), "Select transmitter hardware to use with soundcard.",
                                 TX_CONTROL_HARDWARE_COUNT);
}

void choose_tx_input() {
    if (ui.tx_da_device_no == DEV_NOT_DEFINED) {
        Page page = Page::cleared(5, 2);
        page.say("Set tx output device first.");
        page.press_any_key();
        return;
    }
    // The receiver streams keep running while the output test is added. If a test fails,
    // choose_device is not reached and the earlier microphone number remains.
    const bool chosen =
        start_receiver_tests() && start_sound_tests({TXDA}) && choose_device(TXAD, choose_wave_microphone);
    end_sound_tests();
    if (chosen)
        ask_pilot_tone();
}

} // namespace nivora
