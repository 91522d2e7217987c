/*
 * Leads the operator through choosing the receiver as input, and shows the saved parameters. The
 * dialogue checks the library, opens the device, shows its identity and asks for the rate and,
 * except for a newcomer, the finer settings. It then writes the parameter file and selects the
 * input with the matching rate. Leaving before that point writes nothing. The device is held only
 * during the dialogue.
 */
#include "hardware/perseus/perseus.h"

#include "core/base/little_endian.h"
#include "core/base/saturate.h"
#include "hardware/perseus/perseus_device.h"
#include "hardware/receivers/device_text.h"
#include "hardware/receivers/dialogue.h"
#include "streams/sound/setup_log.h"

namespace nivora {
namespace {

// Upper limit passed to device_text for the names that the library returns.
constexpr std::size_t LONGEST_NAME = 200;

// Uses the clock without the operator's shift, so the list has round figures: number 9 gives 80
// MHz / 40 = 2000000 Hz.
std::string nominal_rate_text(int rate_no) {
    return rate_text(PERSEUS_CLOCK_HZ / PERSEUS_RATES[rate_no].decimation);
}

void explain_failed_open() {
    nvr_clear_screen();
    text_at_cell(3, 3, "Could not open Perseus.");
    text_at_cell(3, 5, "Is the USB cable connected and the unit powered?");
    text_at_cell(3, 7, "Are drive routines installed?");
    text_at_cell(3, 9, "Make sure the latest dll package is installed.");
    text_at_cell(3, 10, "Look here: docs/hardware.md");
    // The screen text is for the operator; this line leaves a trace of the failure in the set-up
    // log.
    setup_log("\nopen_perseus failed.\n");
    press_any_key(8, 14);
}

/// Gives the device's name.
std::string show_identity(const Perseus& perseus) {
    const char* friendly_name = perseus->GetFriendlyDeviceName();
    // Without a name the dialogue is abandoned here, before any parameters are written.
    if (!friendly_name)
        throw Abandoned{};
    say_and_log(2, 8, "USB Friendly device Name is: " + device_text(friendly_name, LONGEST_NAME));
    const char* device_name = perseus->GetDeviceName();
    if (!device_name)
        throw Abandoned{};
    const std::string name = device_text(device_name, LONGEST_NAME);
    say_and_log(2, 9, "USB Device Name is: " + name);

    std::array<std::uint8_t, 12> id{};
    // Reads 12 bytes from EEPROM address 8; the indexes below count from the start of this buffer,
    // not of the EEPROM.
    perseus->EepromRead(id.data(), 8, id.size());
    say_and_log(2, 10, format("Microtelecom product code: 0x%04X", get_le<std::uint16_t>(id, 2)));
    // The first number is a 16-bit word with its low byte first, so bytes 0x39 0x30 print as
    // 12345. The six bytes after the dash are printed from the highest index down.
    say_and_log(2, 11,
                format("Serial Number: %05d-%02X%02X-%02X%02X-%02X%02X", get_le<std::uint16_t>(id, 0), id[11],
                       id[10], id[9], id[8], id[7], id[6]));
    say_and_log(2, 12, format("Hardware version/revision: %d.%d", id[5], id[4]));
    text_at_cell(10, 16, "PRESS ANY KEY");
    ask_key();
    return name;
}

int ask_rate() {
    constexpr int COUNT = PERSEUS_RATES.size();
    // A newcomer may choose 0 to 7. The two fastest rates, 1.6 and 2 MHz, are still listed, but in
    // dark grey and refused by the limit of the question.
    const int highest = is_newcomer() ? 7 : COUNT - 1;
    for (int i = 0; i < COUNT; ++i)
        text_at_cell(5, 2 + i, format("%d %s ", i, nominal_rate_text(i).c_str()),
                     i > highest ? DARK_GREY : GREY);
    return ask_int(5, 13, format("Set USB sampling rate (by number 0 to %d)", highest), {50, 2, 0, highest});
}

void dialogue() {
    announce_usb_search(10, "Looking for a Perseus on the USB port.");
    Perseus perseus;
    // Opening is tried only when the library is complete, because open() calls into it. Both
    // failures lead to the same explanation.
    if (!perseus.check_library() || !perseus.open())
        return explain_failed_open();
    clear_rows(10, 11);
    text_at_cell(5, 5, "A Perseus is detected on the USB port.");
    if (!ask_yes_no(5, 6, "Do you want to use it for RX input (Y/N)?"))
        return;
    const std::string name = show_identity(perseus);

    nvr_clear_screen();
    text_at_cell(10, 0, name + " selected for input");
    PerseusParms parms;
    parms.rate_no = ask_rate();
    // A newcomer is not asked and keeps the defaults: no clock shift, with preselector,
    // preamplifier and dither on.
    if (!is_newcomer()) {
        parms.clock_adjust = ask_clock_shift(14, "Set sampling clock shift (Hz))", 50);
        parms.preselector = ask_int(5, 15, "Enable preselector ? (0/1)", {32, 1, 0, 1});
        parms.preamp = ask_int(5, 16, "Enable preamp ? (0/1)", {27, 1, 0, 1});
        parms.dither = ask_int(5, 17, "Enable dither ? (0/1)", {27, 1, 0, 1});
    }
    write_parms_or_give_up(parms);
    // The rate includes the clock shift: 400 Hz more at rate number 9 gives 80000400 / 40 =
    // 2000010 Hz. The driver checks its own rate from the same file against the one in use.
    select_input({DEV_PERSEUS, saturate_round(parms.rate()), DWORD_INPUT | IQ_DATA | DIGITAL_IQ});
}

} // namespace

void perseus_setup() {
    run_dialogue(dialogue);
}

int perseus_show_parms(int& row) {
    PerseusParms parms;
    // The limits in lines() go along with the read, and an error returns before rate_no is used as
    // an index into the rate table.
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    show_parms_line(row++, format("rate number        = %i (%s)", parms.rate_no,
                                  nominal_rate_text(parms.rate_no).c_str()));
    show_parms_line(row++, format("clock adjustment   = %i", parms.clock_adjust));
    show_parms_line(row++, format("preselector        = %i", parms.preselector));
    show_parms_line(row++, format("preamplifier       = %i", parms.preamp));
    // The row is not advanced after the last line, so the caller gets back the row of the last
    // line written.
    show_parms_line(row, format("dither             = %i", parms.dither));
    setup_log("\n");
    return 0;
}

} // namespace nivora
