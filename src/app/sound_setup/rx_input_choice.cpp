/*
 * Asks the operator where the receiver's samples come from and writes the answer into `ui`.
 * `choose_rx_input` takes a letter, copies `ui`, clears the sound devices and hands over to a
 * receiver's own set-up, the sound card questions, the network set-up or the disabled state.
 * Failure is passed on through `ui.rx_ad_device_no`: if it is DEV_NOT_DEFINED at the end, the copy
 * is put back. The wave device path goes from cards to format to channel layout and last opens the
 * device, since the later steps read what the earlier ones stored.
 */
#include "app/sound_setup/questions.h"
#include "app/sound_setup/rx_screens.h"
#include "app/sound_setup/sound_tests.h"

#include "app/network_setup.h"
#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/threads/kill.h"
#include "hardware/receivers/catalogue.h"
#include "streams/sound/rx_input.h"
#include "streams/sound/setup_log.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_SECOND_INPUT_DEVICE = 339;
constexpr int HELP_RX_HARDWARE_LIST = 422;

/// Stores the one or two cards in `ui`; false when there is none.
bool choose_wave_cards(Page& page) {
    const WaveDeviceList list(WaveDirection::CAPTURE, "Select SOUNDCARD device for RX input from list ");
    while (!kill_all_flag) {
        page = list.show();
        if (!has_usable_input(list, page))
            return false;
        const int first = list.ask(
            page, format("Select %sdevice for Rx input by line number>", is_newcomer() ? "" : "(first) "));
        ui.rx_ad_device_no = first;
        if (is_newcomer() || list.usable_count() == 1)
            return true;
        const auto more = page.ask_key("Do you need more channels from the same soundcard ? (Y/N)", "YN",
                                       HELP_SECOND_INPUT_DEVICE);
        // The second card is packed into the same number, raised by one so that card 0 differs
        // from no second card. First 2 and second 0 give 2 + SECOND_CARD_FACTOR; first 2 alone
        // stays 2.
        if (more == 'Y')
            ui.rx_ad_device_no +=
                SECOND_CARD_FACTOR * (1 + list.ask(page, "Select a second device for Rx input>", first));
        // A zero answer is neither Y nor N: the list is shown again, unless the program is ending.
        if (more)
            return true;
    }
    return false;
}

/// Asks for a format until the cards take it. Returns the channels they have in all, or 0.
int negotiate_wave_format(Page& page) {
    const std::vector<int> cards = rx_card_numbers();
    for (bool again = true; again;) {
        WaveFormat format = ask_wave_format(page, EXTENSIBLE_RXAD);
        ui.rx_ad_speed = format.rate;
        // This replaces the whole mode, so the bits of an earlier channel layout go too. The
        // layout must therefore be asked for after the format.
        ui.rx_input_mode = format.sample_bytes == 4 ? DWORD_INPUT : 0;
        if (const WaveError error = query_wave_format(WaveDirection::CAPTURE, cards[0], format);
            error != WaveError::NONE) {
            again = explain_refusal(page, error);
        } else if (cards.size() == 1) {
            // The query above was for 2 channels. A refusal of 4 is not shown to the operator,
            // because 2 are already known to be accepted.
            format.channels = 4;
            return query_wave_format(WaveDirection::CAPTURE, cards[0], format) == WaveError::NONE ? 4 : 2;
        } else if (const WaveError second = query_wave_format(WaveDirection::CAPTURE, cards[1], format);
                   second != WaveError::NONE) {
            again = explain_refusal(page, second, "second device");
        } else {
            // Both cards took the format with 2 channels each.
            return 4;
        }
    }
    return 0;
}

bool choose_wave_input() {
    Page page(0);
    if (!choose_wave_cards(page))
        return false;
    show_resampling_warning(page);
    // Cleared for everybody first: newcomers are not asked, and a bit from an earlier set-up would
    // otherwise stay on for them.
    set_sound_flag(EXTENSIBLE_RXAD, false);
    if (!is_newcomer())
        ask_extensible_format(page, EXTENSIBLE_RXAD);
    const int channels = negotiate_wave_format(page);
    if (channels == 0)
        return false;
    // The lower limit is the number of cards. One card that takes 4 channels gives 1 to 4; two
    // cards give 2 to 4.
    ask_radio_interface(page, {static_cast<int>(rx_card_numbers().size()), channels});
    if (kill_all_flag)
        return false;

    // A query can accept a format that the driver then refuses, so only a real opening decides.
    const WaveError error = try_rx_input();
    if (error == WaveError::NONE)
        return true;
    page.say("Drive routine: The query reports that the format is OK", LIGHT_RED);
    page.say(format("but actually opening the device fails: %s", wave_error_text(error)), LIGHT_RED);
    page.press_any_key();
    return false;
}

bool choose_portaudio_input() {
    if (!pa_select_device(RXAD))
        return false;
    try_rx_input();
    if (rxad_open_error == OPEN_OK)
        return true;
    Page page = Page::cleared(4);
    page.say_lines({"Drive routine: Open failed unexpectedly", "Try another driver for INPUT."}, LIGHT_RED);
    page.press_any_key();
    return false;
}

void choose_soundcard_input() {
    // The order matters: the first call sets the PortAudio bit that `uses_portaudio` then reads to
    // pick the path.
    if (ask_use_portaudio(RXAD) && (uses_portaudio(RXAD) ? choose_portaudio_input() : choose_wave_input()))
        ui.rx_soundcard_radio =
            ask_control_hardware(Page::cleared(0, 9), "Select receiver hardware to use with soundcard.",
                                 static_cast<int>(control_hardware().size()));
    else
        ui.rx_ad_device_no = DEV_NOT_DEFINED;
}

int ask_hardware_letter() {
    for (;;) {
        Page page = Page::cleared(2, 10);
        page.say("SELECT HARDWARE FOR RX", YELLOW);
        page.skip();
        page.column = 4;
        page.say("A = Soundcard");
        for (const ReceiverChoice& choice : receiver_choices())
            page.say(choice.menu_text);
        if (!is_newcomer())
            page.say("Y = Network");
        page.say("Z = Disable (Disk input allowed)");
        page.say("X = Back, keeping the input as it is");
        page.say("F1 or ! = Help");
        const int key = await_cmd_key();
        // Any key but help goes back to the caller, even one that is not on the menu; `is_offered`
        // sorts those out.
        if (!is_help_key(key))
            return key;
        help_message(HELP_RX_HARDWARE_LIST);
    }
}

const ReceiverChoice* receiver_of(int key) {
    const auto receivers = receiver_choices();
    const auto receiver = std::ranges::find(receivers, key, &ReceiverChoice::key);
    return receiver != receivers.end() ? &*receiver : nullptr;
}

// X is not listed here, so it leaves `choose_rx_input` by the same way as a mistyped key, before
// anything is cleared.
bool is_offered(int key) {
    return receiver_of(key) || key == 'A' || key == 'Z' || (key == 'Y' && !is_newcomer());
}

void forget_sound_devices() {
    set_sound_flag(USE_PA_ANY, false);
    ui.sample_shift = 0;
    ui.use_extio = 0;
    ui.rx_soundcard_radio = RADIO_UNDEF;
    // Only the receive bits go; streams that are sent to the network stay switched on.
    ui.network_flag &= ~NET_RECEIVE_BITS;
    ui.rx_ad_device_no = ui.rx_da_device_no = ui.tx_da_device_no = ui.tx_ad_device_no = DEV_NOT_DEFINED;
}

} // namespace

void choose_rx_input() {
    setup_log("\nUSER STARTED THE SELECTION OF A NEW INPUT DEVICE \n");
    const int key = ask_hardware_letter();
    if (!is_offered(key))
        return;
    // Only a new input clears the sound cards: looking at the list, or a receiver that is not found,
    // leaves the set-up as it was.
    const UserParameters before = ui;
    forget_sound_devices();

    if (const ReceiverChoice* receiver = receiver_of(key)) {
        receiver->setup();
        // An ExtIO receiver may deliver its samples through a sound card, which then has to be
        // chosen as well.
        if (ui.use_extio != 0 && ui.extio_type == EXTIO_TYPE_SOUNDCARD)
            choose_soundcard_input();
    } else if (key == 'A') {
        choose_soundcard_input();
    } else if (key == 'Y') {
        ui.network_flag |= NET_RECEIVE_BITS;
        ui.rx_ad_device_no = DEV_NETWORK;
        network_setup(true);
    } else if (key == 'Z') {
        ui.rx_ad_device_no = DEV_DISABLED;
    }
    if (ui.rx_ad_device_no == DEV_NOT_DEFINED && !kill_all_flag) {
        // This takes back everything in `ui`, including what a set-up routine changed before it
        // gave up.
        ui = before;
        setup_log("\nNO NEW INPUT WAS CHOSEN: THE SETUP IS AS IT WAS\n");
    }
}

} // namespace nivora
