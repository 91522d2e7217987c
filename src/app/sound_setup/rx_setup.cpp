/*
 * Runs the RX set-up menu: it shows the present state, reads a key, carries out the option and
 * repeats until X is accepted or the program ends. The options work directly on the global `ui`,
 * while `set_rx_io` keeps a copy from the start and compares the two to tell whether anything
 * changed. Showing the state can itself alter `ui`, so the first pass adjusts the copy before the
 * menu appears. An output can be chosen only after an input, and a changed set-up can be left only
 * when both are settled.
 */
#include "app/sound_setup/questions.h"
#include "app/sound_setup/rx_screens.h"
#include "app/sound_setup/sound_setup.h"
#include "app/sound_setup/sound_tests.h"

#include "core/base/format.h"
#include "core/params/converter.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/notices.h"
#include "core/threads/kill.h"
#include "hardware/receivers/catalogue.h"
#include "streams/sound/setup_log.h"

#include <cmath>

namespace nivora {
namespace {

constexpr const char* BACK_TO_MENU = "Hit any key to go back to this menu and select option ";
constexpr int HELP_RX_SETUP = 421;

bool input_is_chosen() {
    return ui.rx_ad_device_no != DEV_NOT_DEFINED || net_receives();
}

// Returns the set-up routine of the chosen control hardware, or null when the code lies outside
// the table or the entry has no routine. The menu and `carry_out` both test it, so D works just
// when it is shown.
void (*control_hardware_setup())() {
    const auto hardware = control_hardware();
    const int code = ui.rx_soundcard_radio;
    return code >= 0 && code < std::ssize(hardware) ? hardware[code].setup : nullptr;
}

void show_menu(Page& page) {
    page.skip();
    page.say("A = Change input settings and reset all other soundcard settings");
    page.say("     if a soundcard is selected as input.");
    page.say("B = Change the output soundcard settings.");
    if (!is_newcomer())
        page.say("C = Change min/max dma rate.");
    if (control_hardware_setup())
        page.say("D = Set parameters for soundcard radio hardware.");
    if (!is_newcomer())
        page.say("E = Enable/Disable frequency converter and set LO.");
    page.say("Z = Disable the output soundcard.");
    show_screen_too_low(page.row);
    page.say("X = To main menu.");
    page.say("F1 or ! = Help");
}

// `options` names the menu letters that would settle the matter, such as "B or Z". The key that
// ends the message is not used as a choice.
void send_back(std::string_view reason, std::string_view options, Colour colour) {
    Page page = Page::cleared(5, 2);
    page.say_lines({reason, BACK_TO_MENU + std::string(options)}, colour);
    await_key();
}

void choose_wave_output() {
    const WaveDeviceList list(WaveDirection::PLAYBACK, "Select SOUNDCARD device for Rx output");
    Page page = list.show();
    // Returning here leaves the output at DEV_NOT_DEFINED, as `choose_rx_output` set it, so
    // `may_leave` will ask for B or Z.
    if (list.usable_count() == 0) {
        page.say(rx_input_is_soundcard() ? "No output device detected while input is open."
                                         : "No output device detected");
        page.press_any_key();
        return;
    }
    ui.rx_da_device_no = list.ask(page, "Select device for Rx output by line number>");
    const WaveCapabilities& offers = list.capabilities(ui.rx_da_device_no);
    const int only_width = offers.has_8_bits ? 1 : 2;
    // Equal flags, both set or both clear, give 1 to 2 bytes. Otherwise the range holds the one
    // width on offer: a device with only 16 bits gives 2 to 2.
    const IntRange bytes =
        offers.has_8_bits == offers.has_16_bits ? IntRange{1, 2} : IntRange{only_width, only_width};
    take_rx_output_ranges({8000, 96000}, bytes, {1, 2});
}

void choose_rx_output() {
    if (!input_is_chosen())
        return send_back("Option B selected, but RX input must be set first:", "A", LIGHT_CYAN);
    setup_log("\nUSER STARTED THE SELECTION OF A NEW OUTPUT DEVICE \n");
    // Up to this point nothing in `ui` has changed, so a failed start keeps the old output.
    if (!start_sound_tests({RXAD}))
        return;
    // The transmitter's devices are dropped together with the output and must be chosen again. The
    // input's own PortAudio bit is not touched.
    set_sound_flag(USE_PA_RXDA | USE_PA_TXDA | USE_PA_TXAD, false);
    ui.rx_da_device_no = ui.tx_da_device_no = ui.tx_ad_device_no = DEV_NOT_DEFINED;
    if (ask_use_portaudio(RXDA)) {
        if (uses_portaudio(RXDA))
            pa_select_device(RXDA);
        else
            choose_wave_output();
    }
    end_sound_tests();
}

void choose_dma_rates() {
    const IntRange allowed = is_expert() ? IntRange{1, 100000} : IntRange{10, 5000};
    Page page = Page::cleared(5, 2);
    const auto ask = [&](const char* which, int lowest) {
        page.skip();
        const int rate =
            page.ask_int(format("Enter new %s DMA rate in Hz (%d-%d) > ", which, lowest, allowed.max),
                         is_expert() ? 6 : 4, lowest, allowed.max);
        setup_log(format("\nUser selected  %i", rate));
        return rate;
    };
    setup_log("\nUSER STARTED A CHANGE OF MIN/MAX DMA RATE\n");
    page.record(
        format("Current  min, max DMA rates in Hz       : %i, %i ", ui.min_dma_rate, ui.max_dma_rate));
    ui.min_dma_rate = ask("min", allowed.min);
    // The new minimum is the lower limit of the second question, so the pair cannot end up
    // reversed: after a minimum of 100, the maximum is asked for from 100 upwards.
    ui.max_dma_rate = ask("max", ui.min_dma_rate);
}

void choose_converter() {
    // Cleared before the question, so that the answer N leaves no converter behind.
    ui.converter_mode = ui.converter_mhz = ui.converter_hz = 0;
    Page page = Page::cleared(5, 2);
    if (page.ask_yes_no("Do you wish to use a converter in front of your receiver (Y/N)?")) {
        constexpr std::string_view prompt = "Enter converter LO frequency in MHz:";
        page.say(prompt);
        // `say` has moved on to the next row, so the input field goes one row back, just after the
        // prompt.
        const double mhz = enter_float(page.column + prompt.size() + 1, page.row - 1, 14, 0.001, 200000);
        // Rounding to whole Hz keeps a binary fraction from losing one. 144.3 MHz becomes
        // 144300000 Hz, stored as 144 and 300000. The top of the range, 200000 MHz, is 2e11 Hz and
        // needs the wider type.
        const long long hz = std::llround(mhz * 1e6);
        ui.converter_mhz = static_cast<int>(hz / 1'000'000);
        ui.converter_hz = static_cast<int>(hz % 1'000'000);
        const bool up = page.ask_key("Up or down conversion? (U/D)?", "UD") == 'U';
        const bool below = page.ask_yes_no(format("Is LO below %s frequency (Y/N)?", up ? "IF" : "signal"));
        // Up conversion with the LO below gives 1 + 2 + 4 = 7; down conversion with the LO above
        // gives 1.
        ui.converter_mode = CONVERTER_IN_USE | (up ? CONVERTER_UP : 0) | (below ? CONVERTER_LO_BELOW : 0);
    }
    converter_lo_from_ui();
}

/// The screen gives a disabled output the ranges of one as it shows it: that is not a change of the set-up.
/// A device that it finds unusable, and sets aside, is.
void take_ranges_of_disabled_output(UserParameters& on_entry) {
    // Both must be disabled. If the screen has just set a device aside or turned an undefined
    // output into a disabled one, the copy stays as it was and the difference counts as a change.
    if (ui.rx_da_device_no != DEV_DISABLED || on_entry.rx_da_device_no != DEV_DISABLED)
        return;
    on_entry.rx_min_da_speed = ui.rx_min_da_speed;
    on_entry.rx_max_da_speed = ui.rx_max_da_speed;
    on_entry.rx_min_da_bytes = ui.rx_min_da_bytes;
    on_entry.rx_max_da_bytes = ui.rx_max_da_bytes;
    on_entry.rx_min_da_channels = ui.rx_min_da_channels;
    on_entry.rx_max_da_channels = ui.rx_max_da_channels;
}

/// X leaves a set-up that has not been changed here as it found it, even one without an input: a run then
/// says that it needs one. A change is kept only whole.
bool may_leave(const UserParameters& on_entry) {
    // Values are compared, not actions: a DMA rate that was changed and then set back counts as
    // unchanged.
    if (ui == on_entry) {
        setup_log("\nNormal end");
        return true;
    }
    if (!input_is_chosen()) {
        send_back("Invalid input settings: NOT YET SELECTED", "A", LIGHT_RED);
        return false;
    }
    if (ui.rx_da_device_no == DEV_NOT_DEFINED) {
        send_back("Invalid output settings: NOT YET SELECTED", "B or Z", LIGHT_RED);
        return false;
    }
    Page page = Page::cleared(5, 2);
    page.say(SAVE_REMINDER, WHITE);
    if (page.press_any_key() == 'W')
        nvr_store_key('W'); // the main menu is asked to save, as the reminder says
    setup_log("\nNormal end");
    return true;
}

// Repeats the conditions of `show_menu`, so a key whose option is hidden does nothing. Help keys
// and a refused X also come through here and match no branch.
void carry_out(int key) {
    if (key == 'A') {
        choose_rx_input();
    } else if (key == 'B') {
        choose_rx_output();
    } else if (key == 'C' && !is_newcomer()) {
        choose_dma_rates();
    } else if (key == 'D' && control_hardware_setup()) {
        control_hardware_setup()();
    } else if (key == 'E' && !is_newcomer()) {
        choose_converter();
    } else if (key == 'Z') {
        setup_log("\nUSER DISABLED THE OUPUT SOUNDCARD \n");
        disable_rx_output();
    }
}

} // namespace

void disable_rx_output() {
    ui.rx_da_device_no = DEV_DISABLED;
    set_sound_flag(USE_PA_RXDA, false);
    take_rx_output_ranges({5000, 1000000}, {1, 2}, {1, 2});
}

void set_rx_io() {
    const SetupLog log("soundboard_rx_init.log");
    // Reset at the start, so that leaving because the program ends reports no change.
    rx_setup_changed = false;
    UserParameters on_entry = ui;
    for (bool first = true; log && !kill_all_flag; first = false) {
        // Done on every pass, because the option just carried out may have changed the PortAudio
        // flags.
        update_portaudio_or_explain();
        Page page = show_rx_setup();
        // Must follow the first showing, which writes the ranges, and come before any option, so
        // that the operator's own changes are not absorbed into the copy.
        if (first)
            take_ranges_of_disabled_output(on_entry);
        show_menu(page);
        const int key = await_cmd_key();
        if (key == 'X' && may_leave(on_entry)) {
            rx_setup_changed = ui != on_entry;
            return;
        }
        if (is_help_key(key))
            help_message(HELP_RX_SETUP);
        carry_out(key);
    }
}

} // namespace nivora
