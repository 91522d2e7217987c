/*
 * Leads the user through the setup of an SDR-IP or CloudIQ, and shows the saved settings. The
 * dialogue reads the file, has the user confirm a unit, edits the settings, looks for a second
 * unit if the model allows a pair, then writes the file and selects the input. Links serve only to
 * find and identify units: they are closed before editing starts, so changes reach a unit only
 * when the input thread runs its plan.
 */
#include "hardware/net_receivers/sdrip.h"

#include "core/base/saturate.h"
#include "hardware/net_receivers/sdrip_parms.h"

#include <algorithm>

namespace nivora {
namespace {

// These names are indexed by the 0 or 1 of their switch, so their order must match the file.
constexpr std::array SWITCH_NAMES{"OFF", "ON"};
constexpr std::array AD_GAIN_NAMES{"1.0", "1.5"};
constexpr std::array RF_FILTER_NAMES{"Auto", "Bypass"};
constexpr std::array INPUT_NAMES{"Normal", "Converter"};

/// Gives the row for the question that follows.
int sdrip_read_info(ControlLink& link, int row) {
    show_unit_info(link, row);
    const Bytes id = request_item(link, ITEM_PRODUCT_ID);
    text_at_cell(4, row, format("Product ID [%x][%x][%x][%x]", id[0], id[1], id[2], id[3]));
    return row + 2;
}

/// False when the user skips it.
bool find_first_unit(SdripParms& parms) {
    const std::string name = parms.model->name;
    const UnitFinder finder{
        .draw_head = [&] { return draw_install_head(name, parms.first); },
        .advice = {"Press MENU button on the " + name + " and set 'TCP/UDP Settings' to",
                   "'Manual Both Same' with address and port as shown above",
                   "or change address and port to agree with your " + name},
        .menu = unit_menu(name),
    };
    // The link belongs to one turn of the loop, so a refused unit is let go before the finder
    // connects again. Accepting also closes it, since only the address is needed from here on.
    while (std::optional<ControlLink> link = finder.connect(parms.first))
        if (ask_yes_no(10, sdrip_read_info(*link, finder.draw_head()), "Use this hardware? (Y/N)"))
            return true;
    return false;
}

// Works directly on the caller's address, which may have changed even when the answer is false.
bool find_second_unit(UnitAddress& address) {
    nvr_clear_screen();
    text_at_cell(5, 5, "Do you want to use a second SDR-IP to get two RF channels?");
    if (!ask_yes_no(5, 7, "(Y/N)=>"))
        return false;
    // The marker -1 is no port to connect to, so a usable one is put in its place. From here on
    // is_pair would be true, which is why dialogue must set the marker again if no second unit is
    // accepted.
    if (address.port == SdripParms::NO_SECOND_UNIT)
        address.port = 50001;
    const UnitFinder finder{
        .draw_head =
            [&] {
                nvr_clear_screen();
                text_at_cell(10, 3, "Second IP address = " + address.text());
                text_at_cell(16, 4, format("Second port = %d", address.port));
                return 6;
            },
        .menu = {"A=Change second IP address.", "B=Change second port.", "C=Connect to the second SDR-IP",
                 "X=Skip the second SDR-IP."},
        .address_prompt = "Specify new second IP address:",
    };
    // Unlike the search for the first unit this does not loop: a refusal here means going on with
    // one unit.
    std::optional<ControlLink> link = finder.connect(address);
    if (!link)
        return false;
    const int row = sdrip_read_info(*link, finder.draw_head());
    text_at_cell(10, row, "Y=Use this hardware.");
    return ask_yes_no(10, row + 1, "N=Use just one SDR-IP unit.");
}

/// Gives the row for an entry.
int draw_parameter_menu(const SdripParms& parms) {
    return 1 + say_lines(0, draw_install_head(parms.model->name, parms.first),
                         {
                             format("Set global parameters for the %s", parms.model->name),
                             format("A => Rate dividend = %d (for a sampling rate of %.0f kHz)",
                                    parms.dividend, parms.nominal_rate() / 1000),
                             format("B => Bits per sample = %d", parms.bits),
                             format("C => UDP packet size = %s", PACKET_SIZE_NAMES[parms.small_datagrams]),
                             format("D => Dither %s", SWITCH_NAMES[parms.dither]),
                             format("E => A/D gain %s", AD_GAIN_NAMES[parms.high_ad_gain]),
                             format("F => Frequency correction = %d ppb", parms.clock_adjust),
                             format("H => Input connection %s", INPUT_NAMES[parms.converter_input]),
                             format("X => Save settings in %s and exit", parms.file),
                         });
}

int ask_dividend(const SdripParms& parms, int row) {
    const int lowest = parms.lowest_dividend(), highest = parms.model->highest_dividend;
    // The entry is as wide as the highest dividend has digits: 3 for 250, 4 for 8191.
    const auto width = static_cast<int>(std::to_string(highest).size());
    return ask_int(0, row, format("Enter new rate dividend (%d to %d) =>", lowest, highest),
                   {AFTER_PROMPT, width, lowest, highest});
}

void edit_parameters(SdripParms& parms) {
    for (;;) {
        // Done on each pass, before the menu is drawn, so that the dividend shown and saved fits
        // the sample size. An SDR-IP at dividend 4 with 16 bits goes to 6 when B selects 24 bits;
        // going back to 16 leaves it at 6.
        parms.dividend = std::max(parms.dividend, parms.lowest_dividend());
        const int row = draw_parameter_menu(parms);
        switch (ask_key()) {
        case 'A': parms.dividend = ask_dividend(parms, row); break;
        case 'B': parms.bits = parms.bits == 16 ? 24 : 16; break;
        case 'C': parms.small_datagrams ^= 1; break;
        case 'D': parms.dither ^= 1; break;
        case 'E': parms.high_ad_gain ^= 1; break;
        case 'F': parms.clock_adjust = ask_clock_adjust(row); break;
        case 'H': parms.converter_input ^= 1; break;
        case 'X': return;
        default: break;
        }
    }
}

// The RF filter has no entry in the menu, so its value passes from the file read here to the file
// written.
void dialogue(const SdripModel& model) {
    SdripParms parms = read_parms_or(SdripParms(model));
    // The limits of the file let other sizes through, but is_consistent takes only 16 and 24.
    if (parms.bits != 16)
        parms.bits = 24;
    // Skipping the unit leaves the saved file and the selected input as they were.
    if (!find_first_unit(parms))
        return;
    edit_parameters(parms);
    // The test of can_pair comes first, so a CloudIQ user is never asked about a second unit.
    // Clearing the port also undoes a pair saved earlier when the user now wants one unit.
    if (!model.can_pair || !find_second_unit(parms.second))
        parms.second.port = SdripParms::NO_SECOND_UNIT;

    write_parms_or_give_up(parms);
    // The clock correction is applied before the division: a base rate of 8000000 Hz at 10000 ppb
    // and dividend 100 gives 80000.8 Hz, where the uncorrected rate is 80000.
    select_input({model.device, saturate(model.base_rate * clock_factor(parms.clock_adjust) / parms.dividend),
                  IQ_DATA | DIGITAL_IQ | (parms.bits == 24 ? DWORD_INPUT : 0) |
                      (parms.is_pair() ? TWO_RF_CHANNELS : 0),
                  parms.is_pair() ? 2 : 1});
}

int show_parms(const SdripModel& model, int& row) {
    SdripParms parms(model);
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    // The row moves on before each of these lines, while the address goes on the row given, so the
    // caller gets back the last row written and not the one below it.
    const auto show = [&](const std::string& text) { show_parms_line(++row, text, Logged::NO); };
    show_parms_line(row, "IP address         = " + parms.first.text() +
                             (parms.is_pair() ? "      " + parms.second.text() : ""));
    show(format("Port               = %d", parms.first.port) +
         (parms.is_pair() ? format("          %d", parms.second.port) : ""));
    show(format("Sampling speed     = %.0f kHz   (dividend=%d)  adjust %d ppb", parms.nominal_rate() / 1000,
                parms.dividend, parms.clock_adjust));
    show(format("Bits per sample    = %d", parms.bits));
    show(format("UDP packet size    = %s", PACKET_SIZE_NAMES[parms.small_datagrams]));
    show(format("Dither             = %s", SWITCH_NAMES[parms.dither]));
    show(format("A/D gain           = %s", AD_GAIN_NAMES[parms.high_ad_gain]));
    show(format("RF filter          = %s", RF_FILTER_NAMES[parms.bypass_rf_filter]));
    show(format("Input connection   = %s", INPUT_NAMES[parms.converter_input]));
    return 0;
}

} // namespace

void sdrip_setup() {
    run_dialogue([] { dialogue(SDRIP); });
}

void cloudiq_setup() {
    run_dialogue([] { dialogue(CLOUDIQ); });
}

int sdrip_show_parms(int& row) {
    return show_parms(SDRIP, row);
}

int cloudiq_show_parms(int& row) {
    return show_parms(CLOUDIQ, row);
}

} // namespace nivora
