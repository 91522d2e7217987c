/*
 * Shows the transmitter's sound settings and runs the menu that changes them. set_tx_io first
 * checks that the receiver's streams are set up, then redraws the summary and acts on one key at a
 * time until X or a shutdown. The changes themselves are made by choose_tx_output, choose_tx_input
 * and si570_tx_setup, which leave their results in `ui` for the next redraw. ask_tx_enable is a
 * separate question that refuses to enable transmission without a valid set-up.
 */
#include "app/sound_setup/questions.h"
#include "app/sound_setup/sound_setup.h"
#include "app/sound_setup/tx_screens.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "hardware/receivers/catalogue.h"
#include "hardware/si570/si570.h"
#include "streams/sound/setup_log.h"
#include "transmitter/txproc_file.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int DETAIL_COLUMN = 24;
constexpr int SI570_FIXED = 1; // ui.transceiver_mode

// Zero channels count as set up only if the device is explicitly DEV_DISABLED. With channels
// present, anything but DEV_NOT_DEFINED will do.
bool is_set_up(int device_no, int channels) {
    return channels == 0 ? device_no == DEV_DISABLED : device_no != DEV_NOT_DEFINED;
}

/// Why there can be no transmitter, or null.
const char* obstacle_to_tx() {
    if (net_receives())
        return "Input from the network is currently selected.";
    if (!is_set_up(ui.rx_ad_device_no, ui.rx_ad_channels) ||
        !is_set_up(ui.rx_da_device_no, ui.rx_max_da_channels))
        return "The RX input and output must be set up before the TX.";
    return nullptr;
}

// Filled by position from values that are all int, so a change of order here would compile and
// show wrong figures.
struct StreamFormat {
    int rate;
    int latency;
    int bytes;
    int channels;
};

// True only when the whole format has been shown; show_tx_setup then adds the radio that belongs
// to the output.
bool show_stream(Page& page, SoundRole role, std::string_view heading, const StreamFormat& stream) {
    page.skip();
    text_at_cell(0, page.row, heading);
    if (device_number_of(role) == DEV_NOT_DEFINED) {
        page.say("NOT YET SELECTED", LIGHT_GREEN);
        return false;
    }
    if (!show_sound_device(page, role))
        return false;
    const bool portaudio = uses_portaudio(role);
    // Outside PortAudio, 24-bit samples travel in 4 bytes, so 4 is shown as 3 bytes (24 bits). For
    // PortAudio 4 stays 4 bytes (32 bits).
    const int bytes = stream.bytes == 4 && !portaudio ? 3 : stream.bytes;
    page.record(format("sample rate        = %i", stream.rate) +
                (portaudio ? format(", Latency %d", stream.latency) : ""));
    page.record(
        format(role == TXDA ? "No of output bytes = %d (%d bits)" : "No of input bytes  = %d (%d bits)",
               bytes, 8 * bytes));
    page.record(
        format(role == TXDA ? "No of output chans = %d" : "No of input chans  = %d", stream.channels));
    return true;
}

void show_associated_radio(Page& page) {
    // Keeps the index between RADIO_UNDEF and RADIO_SI570, whatever number `ui` holds.
    const int code = std::clamp<int>(ui.tx_soundcard_radio, RADIO_UNDEF, RADIO_SI570);
    std::string line = format("Associated radio   = %s", control_hardware()[code].name);
    if (ui.transceiver_mode != 0)
        line += format("  TRANSCEIVER MODE.  Si570 freq%s",
                       ui.transceiver_mode == SI570_FIXED ? " fixed." : " variable.");
    page.record(line);
    if (ui.transceiver_mode == SI570_FIXED)
        page.record(format("PTT control        =%s", ui.ptt_control == 0 ? " USB." : " Pilot tone."));
}

void show_tx_setup(bool from_tx_menu) {
    Page page = Page::cleared(1, DETAIL_COLUMN);
    if (show_stream(page, TXDA, "Nivora TX output from:",
                    {ui.tx_da_speed, ui.tx_da_latency, ui.tx_da_bytes, ui.tx_da_channels}))
        show_associated_radio(page);
    show_stream(page, TXAD,
                "Nivora TX input to:", {ui.tx_ad_speed, ui.tx_ad_latency, ui.tx_ad_bytes, ui.tx_ad_channels});
    // Ends the block that this pass adds to the log.
    setup_log("\n");

    page.column = 0;
    page.say_lines({"", "A = Change the output settings.", "B = Change the input settings."});
    if (ui.tx_soundcard_radio > RADIO_UNDEF_REVERSED)
        page.say("C = Change parameters for soundcard radio.");
    page.say(from_tx_menu ? "X = Back to the TX menu." : "X = To main menu.");
}

} // namespace

void set_tx_io(bool from_tx_menu) {
    if (const char* obstacle = obstacle_to_tx()) {
        // Clears both devices, so an earlier TX set-up does not survive the loss of the receiver's
        // streams.
        ui.tx_da_device_no = ui.tx_ad_device_no = DEV_NOT_DEFINED;
        Page page = Page::cleared(5, 2);
        page.say_lines({obstacle, "TX is now disabled."});
        page.press_any_key();
        return;
    }
    // A stream without channels cannot be used. Marked undefined, it is shown as not yet selected,
    // and without an output choose_tx_input refuses to go on.
    if (ui.tx_da_channels == 0)
        ui.tx_da_device_no = DEV_NOT_DEFINED;
    if (ui.tx_ad_channels == 0)
        ui.tx_ad_device_no = DEV_NOT_DEFINED;

    const SetupLog log("soundboard_tx_init.log");
    update_portaudio_or_explain();
    // The summary is drawn anew on each pass, so the effect of the last choice is seen before the
    // next key is read.
    while (log && !kill_all_flag) {
        show_tx_setup(from_tx_menu);
        const int key = await_cmd_key();
        if (key == 'X')
            return setup_log("\nNormal end\n");
        if (key == 'A')
            choose_tx_output();
        else if (key == 'B')
            choose_tx_input();
        else if (key == 'C' && ui.tx_soundcard_radio == RADIO_SI570)
            si570_tx_setup();
        setup_log("goto begin_tx_set_io\n\n");
    }
}

void ask_tx_enable() {
    Page page = Page::cleared(5, 4);
    ui.tx_enable = page.ask_yes_no("Enable Tx while running receive modes ? (Y/N) =>") ? 1 : 0;
    // The validity check runs with tx_enable already at 1, and only if the answer was yes; a
    // failure puts it back to 0.
    if (ui.tx_enable != 0 && !tx_setup_valid()) {
        // Enabled, it would find no card to send through.
        ui.tx_enable = 0;
        page.say_lines(
            {"", "Tx stays disabled: its sound cards are not set up.", "Set them up with B first."},
            LIGHT_RED);
        page.press_any_key();
        return;
    }
    if (ui.tx_enable != 0)
        page.say_lines({"", "Parameters for speech processor, keying, etc. have to",
                        "be set up and saved before Tx becomes enabled in Rx modes."});
}

} // namespace nivora
