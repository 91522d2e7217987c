/*
 * Asks for the settings of an Airspy HF+, saves them and selects the input, and shows the saved
 * ones on request. Questions about optional features appear only if the loaded library has the
 * function for them; otherwise the parameters keep their defaults. Rate and clock correction
 * together give the rate that the input thread later checks against the unit.
 */
#include "hardware/airspy/airspyhf.h"

#include "hardware/airspy/airspyhf_device.h"
#include "hardware/libraries/libusb.h"
#include "hardware/receivers/crystal.h"

namespace nivora {
namespace {

constexpr int ERR_AIRSPYHF_SAVE = 385668;

// The answer on the AGC decides which follow-up can appear, so both use the same row. The row
// moves on even if neither is asked.
void ask_gain_control(const Libairspyhf& library, AirspyhfParms& parms, int& row) {
    if (!library.airspyhf_set_hf_agc)
        return;
    parms.hf_agc = ask_yes_no(3, row++, "Use HF AGC (Y/N) =>");
    if (parms.hf_agc && library.airspyhf_set_hf_agc_threshold)
        parms.hf_threshold = ask_yes_no(3, row, "Set AGC threshold high (Y/N) =>)");
    if (!parms.hf_agc && library.airspyhf_set_hf_lna)
        parms.hf_lna = ask_yes_no(3, row, "Enable HF LNA (suggest Y) (Y/N)");
    ++row;
}

// After a no, all four values stay at -1, which balancer_is_set takes as the library's defaults.
// After a yes all four are filled in, so the set is never left half given.
void ask_balancer(AirspyhfParms& parms, int row) {
    if (!ask_yes_no(3, row++, "Set non-default IQ balancing (Y/N)"))
        return;
    parms.buffers_to_skip = ask_int(3, row++, "Buffers to skip (default=2)", {AFTER_PROMPT, 2, 0, 99});
    parms.fft_integration = ask_int(3, row++, "FFT integration (default=4)", {AFTER_PROMPT, 2, 1, 99});
    parms.fft_overlap = ask_int(3, row++, "FFT overlap (default=2)", {AFTER_PROMPT, 2, 1, 99});
    parms.correlation_integration =
        ask_int(3, row, "Correlation integration (default=16)", {AFTER_PROMPT, 2, 1, 99});
}

void dialogue() {
    const Loaded<Libusb1> usb;
    const Loaded<Libairspyhf> library;
    // Declared after the library, so that an abandoned dialogue closes the units before the
    // library object goes.
    AirspyUnits<Libairspyhf> units(library);
    AirspyhfParms parms;
    int row = 5;

    // Each error counts as a missing unit here, so the wait goes on until one opens or a key is
    // pressed.
    await_airspy(10, [&] { return units.open_all() == 0 ? "" : "Airspy HF+ not found "; });
    if (units.devices().empty())
        give_up_airspy(5, row + 1, "No usable Airspy HF+ device found");
    const int chosen = choose_airspy(units.serials(), row);
    parms.serial = units.serials()[chosen];

    const std::vector<std::uint32_t> rates = units.sample_rates(units.devices()[chosen]);
    parms.rate_no = choose_airspy_rate(rates, row);
    row += 2;
    // Tries the rate on the unit at once, so that a refused one is not written to the file.
    if (library.airspyhf_set_samplerate(units.devices()[chosen], parms.rate_no) != 0)
        give_up_airspy(2, row, "Failed to set sample rate");
    parms.freq_adjust = ask_freq_adjust(row);
    row += 2;

    if (library.airspyhf_set_lib_dsp)
        parms.dsp = ask_yes_no(3, row++, "Use automatic mirror image suppression (Y/N) =>");
    ask_gain_control(library, parms, row);
    if (library.airspyhf_iq_balancer_configure)
        ask_balancer(parms, row);

    write_parms(parms, ERR_AIRSPYHF_SAVE);
    // The driver repeats this corrected_rate calculation when it starts and refuses to run if the
    // result differs. DIGITAL_IQ is set only when the library suppresses the mirror image.
    select_input({DEV_AIRSPY_HF, corrected_rate(rates[parms.rate_no], parms.freq_adjust),
                  DWORD_INPUT | IQ_DATA | FLOAT_INPUT | (parms.dsp ? DIGITAL_IQ : 0)});
    require(units.close_all(), ERR_AIRSPY_CLOSE);
}

void show_balancer(const AirspyhfParms& parms, int& row) {
    if (!parms.balancer_is_set())
        return show_parms_line(row++, "IQ bal. parms      = default");
    // As wide as the label "IQ bal. parms ", so that the colons line up.
    const std::string indent(14, ' ');
    show_parms_line(row++, "IQ bal. parms " + format(": bufs to skip %d", parms.buffers_to_skip));
    show_parms_line(row++, indent + format(": FFT integration %d", parms.fft_integration));
    show_parms_line(row++, indent + format(": FFT overlap %d", parms.fft_overlap));
    show_parms_line(row++, indent + format(": corr integration %d", parms.correlation_integration));
}

} // namespace

void airspyhf_setup() {
    run_dialogue(dialogue);
}

// Returns the read error before showing anything. On success `row` ends one past the last line
// shown.
int airspyhf_show_parms(int& row) {
    AirspyhfParms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    const std::string agc_detail = parms.hf_agc
                                       ? format("HF AGC threshold %s", parms.hf_threshold ? "HIGH" : "LOW")
                                       : format("HF LNA %s ", parms.hf_lna ? "ON" : "OFF");
    show_parms_line(row++, "Serial no          = " + serial_text(parms.serial));
    show_parms_line(row++, airspy_rate_line(ui.rx_ad_speed, parms.freq_adjust));
    show_parms_line(row++, format("HF agc %s, ", parms.hf_agc ? "ON" : "OFF") + agc_detail);
    // The balancer lines are left out when mirror image suppression is off.
    if (parms.dsp)
        show_balancer(parms, row);
    return 0;
}

} // namespace nivora
