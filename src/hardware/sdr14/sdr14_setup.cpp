/*
 * Asks the operator how to run an SDR-14 or SDR-IQ, saves the answers and selects the unit as
 * input; it also lists the saved settings. The dialogue opens the link first and reads the unit's
 * name, because the name decides which questions follow. The helpers that talk to the unit throw
 * Abandoned when they can't go on, which leaves the dialogue before the file or the input
 * selection has changed. The decimation is settled before the other values, and the rate handed on
 * at the end includes the clock shift.
 */
#include "hardware/sdr14/sdr14.h"

#include "core/base/saturate.h"
#include "hardware/receivers/dialogue.h"
#include "hardware/sdr14/sdr14_link.h"
#include "hardware/sdr14/sdr14_parms.h"
#include "streams/sound/setup_log.h"

namespace nivora {
namespace {

constexpr int ERR_SDR14_SAVE = 381264;
constexpr int ENTRY_COLUMN = 35;
constexpr int CLOCK_COLUMN = 39;

// Returns only with an open link, so what follows in the dialogue can talk to the unit without a
// test.
void open_unit(Sdr14Link& link) {
    if (link.open()) {
        setup_log("open_sdr14 sucessful.\n");
        clear_rows(10, 11);
        return;
    }
    setup_log("open_sdr14 USB failed.\n");
    nvr_clear_screen();
    say_lines(5, 5,
              {"No SDR-14 or SDR-IQ device found.", "Make sure that the proper kernel module is installed"});
    press_any_key(8, 8);
    throw Abandoned{};
}

// The first byte of the reply counts hundredths: 105 is shown as 1.05, and an empty reply as 0.00.
void show_version(int row, const char* title, const Bytes& reply) {
    const int hundredths = reply.empty() ? 0 : reply[0];
    text_at_cell(5, row, format("%s version: %d.%02d", title, hundredths / 100, hundredths % 100));
}

/// Gives the unit's name.
std::string identify(const Sdr14Link& link) {
    const std::string name = link.request_text(ITEM_TARGET_NAME);
    text_at_cell(5, 10, "Target name: " + name);
    setup_log("Target name: " + name + "\n");
    // Only these two names may pass, because the dialogue takes any name other than SDR-14 for an
    // SDR-IQ.
    if (name != "SDR-14" && name != "SDR-IQ") {
        text_at_cell(5, 12, "Unknown hardware, can not use.");
        press_any_key(5, 13);
        throw Abandoned{};
    }
    text_at_cell(5, 11, "Serial no: " + link.request_text(ITEM_SERIAL_NUMBER));
    show_version(12, "Interface", link.request(ITEM_INTERFACE_VERSION));
    show_version(13, "PIC boot", link.request(ITEM_VERSION, {0}));
    show_version(14, "PIC firmware", link.request(ITEM_VERSION, {1}));
    text_at_cell(10, 16, "PRESS ANY KEY");
    return name;
}

// These two leave `row` on the question about the last stage.

Ad6620Decimation ask_newcomer_decimation(int& row) {
    constexpr int LOWEST = 4, HIGHEST = 7;
    row += 2;
    // The two CIC stages stay at 10 each, which leaves 666.6667 kHz for the last stage: 4 gives
    // about 166.67 kHz and 7 about 95.24 kHz.
    for (int rcf = LOWEST; rcf <= HIGHEST; ++rcf)
        text_at_cell(0, row++, format("RCF= %d  Speed %f kHz", rcf, 666.6667 / rcf));
    return {10, 10, ask_int(5, ++row, "Set RCF decimation (4 - 7)", {ENTRY_COLUMN, 2, LOWEST, HIGHEST})};
}

// Asks in signal order, so that the clock left after each stage can stand beside its answer before
// the next question.
Ad6620Decimation ask_each_decimation(int& row) {
    const int cic2 = ask_int(5, ++row, "Set CIC2 decimation (2 - 16)", {ENTRY_COLUMN, 2, 2, 16});
    text_at_cell(CLOCK_COLUMN, row, format("clk=%.2f MHz", SDR14_NOMINAL_CLOCK_MHZ / cic2));
    const int cic5 = ask_int(5, ++row, "Set CIC5 decimation (2 - 32)", {ENTRY_COLUMN, 2, 2, 32});
    text_at_cell(CLOCK_COLUMN, row, format("clk=%.4f MHz", SDR14_NOMINAL_CLOCK_MHZ / cic2 / cic5));
    return {cic2, cic5, ask_int(5, ++row, "Set RCF decimation (2 - 32)", {ENTRY_COLUMN, 2, 2, 32})};
}

// Gives nullptr when the decimation will do. The speed is tested first, so a choice that fails
// both tests is told only about the speed. From a clock of about 66.67 MHz, 2 x 2 x 5 = 20 would
// give 3.33 MHz and is refused.
const char* objection_to(const Sdr14Parms& parms) {
    if (parms.rate() > SDR14_MAX_RATE)
        return "ERROR The sampling speed is far too high for USB 1.0";
    if (rcf_half_width(parms.decimation) < 0)
        return "ERROR No filter fits. Decimate more in CIC2 or CIC5 and less in RCF";
    return nullptr;
}

/// Gives the row after the questions.
int ask_decimation(const std::string& name, Sdr14Parms& parms) {
    for (;;) {
        // This one wait serves two prompts: the one that `identify` leaves under the versions, and
        // the one under an objection. Without it the screen would be cleared before either could
        // be read.
        ask_key();
        nvr_clear_screen();
        int row = 0;
        text_at_cell(10, row, name + " selected for input");
        parms.decimation = is_newcomer() ? ask_newcomer_decimation(row) : ask_each_decimation(row);
        const char* objection = objection_to(parms);
        if (!objection) {
            text_at_cell(CLOCK_COLUMN, row, format("clk=%.2f kHz", parms.rate() / 1000));
            return row + 1;
        }
        text_at_cell(5, row + 1, objection, LIGHT_RED);
        text_at_cell(5, row + 2, PRESS_ANY_KEY, LIGHT_RED);
    }
}

// The one field has two meanings: a switch for the SDR-14, a threshold in dB for the SDR-IQ. A
// newcomer with an SDR-IQ gets 20 without being asked.
int ask_input_select(InputDevice device, int row) {
    if (device == DEV_SDR14)
        return ask_int(5, row, "Select direct input (0 - 1)", {ENTRY_COLUMN, 2, 0, 1});
    return is_newcomer() ? 20
                         : ask_int(5, row, "Attenuation below which to use 10dB (10 - 25)", {52, 2, 10, 25});
}

void dialogue() {
    announce_usb_search(10, "Looking for SDR-14 or SDR-IQ on USB ports.");
    Sdr14Link link;
    open_unit(link);
    text_at_cell(5, 5, "An SDR is detected on the USB port.");
    if (!ask_yes_no(5, 6, "Do you want to use it for RX input (Y/N)?"))
        return;
    const std::string name = identify(link);
    const InputDevice device = name == "SDR-14" ? DEV_SDR14 : DEV_SDRIQ;

    // Only the values that no question covers come from the old file. The rest start from their
    // defaults, so a newcomer, who is not asked for the clock shift, gets 0 even if the file held
    // another.
    Sdr14Parms parms{.unused = read_parms_or(Sdr14Parms{}).unused};
    int row = ask_decimation(name, parms);
    parms.output_scale = ask_int(5, row++, "Set RCF output shift (0 - 7)", {ENTRY_COLUMN, 2, 0, 7});
    if (!is_newcomer())
        parms.clock_adjust = ask_clock_shift(row++, "Set sampling clock shift (Hz)", ENTRY_COLUMN);
    parms.input_select = ask_input_select(device, row);

    write_parms(parms, ERR_SDR14_SAVE);
    select_input({device, saturate(parms.rate()), IQ_DATA | DIGITAL_IQ});
}

} // namespace

void sdr14_setup() {
    run_dialogue(dialogue);
}

// `row` moves on before each line and so ends on the last one written. If the file can't be read,
// the error is returned with nothing shown and `row` unchanged.
int sdr14_show_parms(int& row) {
    Sdr14Parms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    const auto show = [&](const char* title, int value) {
        show_parms_line(++row, format("%-18s = %i  ", title, value), Logged::NO);
    };
    show("m cic2", parms.decimation.cic2);
    show("m cic5", parms.decimation.cic5);
    show("m rcf", parms.decimation.rcf);
    show("ol rcf", parms.output_scale);
    show("clock adjust", parms.clock_adjust);
    show("input", parms.input_select);
    return 0;
}

} // namespace nivora
