/*
 * Draws the summary of the RX set-up on a cleared screen and writes it to the set-up log.
 * `show_rx_setup` runs through input, output, converter and DMA rates, passing one `Page` along so
 * that the sections follow each other, and returns it for the menu to continue below. It does more
 * than display: a disabled output gets its standard ranges, an undefined output becomes disabled
 * when the network is sending, and sound devices that are gone are forgotten. Callers that compare
 * `ui` with an earlier copy have to allow for this.
 */
#include "app/sound_setup/questions.h"
#include "app/sound_setup/rx_screens.h"

#include "core/base/format.h"
#include "core/params/converter.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "hardware/extio/extio.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk_parms.h"
#include "hardware/receivers/catalogue.h"
#include "streams/sound/rx_input.h"
#include "streams/sound/setup_log.h"

namespace nivora {
namespace {

constexpr int ERR_EXTIO_TYPE = 1237;
constexpr int HIGHEST_EXTIO_TYPE = 8;

constexpr int HEADING_COLUMN = 2;
constexpr int DETAIL_COLUMN = 24;

// The heading stands at the left in HEADING_COLUMN, while the details follow at `page.column`,
// which `show_rx_setup` sets to DETAIL_COLUMN.
void start_section(Page& page, std::string_view heading, std::string_view log_heading) {
    page.skip();
    text_at_cell(HEADING_COLUMN, page.row, heading);
    setup_log(log_heading);
}

void show_extio() {
    const bool with_soundcard = ui.extio_type == EXTIO_TYPE_SOUNDCARD;
    text_at_cell(35, 0, "using " + extio_name() + (with_soundcard ? " with soundcard input." : ""));
    // Types 1 to 8 are accepted; 0 or 9 raises the error, after the name has been shown.
    if (ui.extio_type < 1 || ui.extio_type > HIGHEST_EXTIO_TYPE)
        nvrerr(ERR_EXTIO_TYPE);
}

std::string parameter_file_fault(int result) {
    switch (result) {
    case -1: return "parameter file not found.";
    case -2: return "parameter file error: file too big.";
    // Any other result is taken as the number of the faulty line. The caller leaves out 0, which
    // means success.
    default: return format("parameter file error on line %d", result);
    }
}

void show_sdr_device(Page& page) {
    const Receiver* receiver = find_receiver(ui.rx_ad_device_no);
    // A number without a receiver, or a receiver that cannot show its parameters, ends here and is
    // reported as unknown.
    if (!receiver || !receiver->show_parms)
        return page.record("UNKNOWN SDR DEVICE", LIGHT_RED);
    page.record(format("SDR DEVICE         = %s", receiver->name), LIGHT_GREEN);
    setup_log("\n");
    if (const int result = receiver->show_parms(page.row); result != 0) {
        page.record(format("%s defined for Rx input (in %s)", receiver->name, "par_userint"));
        page.record(parameter_file_fault(result), LIGHT_RED);
    }
}

void show_associated_radio(Page& page) {
    const auto hardware = control_hardware();
    const bool known = ui.rx_soundcard_radio >= 0 && ui.rx_soundcard_radio < std::ssize(hardware);
    // A code outside the table falls back to the name of entry 0, so the table must have at least
    // one entry.
    std::string line = format("associated radio   = %s", hardware[known ? ui.rx_soundcard_radio : 0].name);
    if (ui.rx_soundcard_radio == RADIO_QMK) {
        // Has to come before the line is completed, which prints the port and pin from
        // `qmk_parms`.
        read_par_qmk();
        line += format("  Port=%d Pin=%d", qmk_parms.parport, qmk_parms.parport_pin);
        if (qmk_parms.parport == USB2LPT_ADDRESS)
            line += "  USB2LPT 1.6 SELECTED";
    }
    page.record(line);
}

void show_input_format(Page& page) {
    const bool portaudio = uses_portaudio(RXAD);
    page.record(format("sample rate        = %i", ui.rx_ad_speed) +
                (portaudio ? format(", Latency %d", ui.rx_ad_latency) : ""));
    const bool one_wave_device = !portaudio && rx_card_numbers().size() == 1;
    // Without DWORD_INPUT the width is 2 bytes. With it, a single wave device is shown as 3 bytes
    // (24 bits), and PortAudio or a pair of wave devices as 4 (32 bits).
    const int bytes = (ui.rx_input_mode & DWORD_INPUT) == 0 ? 2 : one_wave_device ? 3 : 4;
    page.record(format("no of input bytes  = %d (%d bits)", bytes, 8 * bytes));

    const bool iq = (ui.rx_input_mode & IQ_DATA) != 0;
    const bool two = (ui.rx_input_mode & TWO_RF_CHANNELS) != 0;
    // I/Q data doubles the audio channels of a radio channel: one radio channel has one or two,
    // two radio channels have two or four.
    const char* audio_channels = iq && two ? "four" : iq || two ? "two" : "one";
    // With two radio channels the polarization remark wins, so the time shift is shown only for
    // I/Q data on a single one.
    const std::string remark = two  ? ", adaptive polarization"
                               : iq ? format(", time shift=%d", ui.sample_shift)
                                    : "";
    page.record(format("radio interface    = %s, %s audio channels ",
                       two ? "Two Rx channels" : "One Rx channel", audio_channels));
    page.record(
        format("                     (%s%s)", iq ? "direct conversion" : "normal audio", remark.c_str()));
}

void show_rx_input_setup(Page& page, const WaveDeviceQuery& query) {
    start_section(page, "Nivora RX input from:", "\nSETUP FOR RX INPUT IS NOW:\n");
    // The special codes are sorted out first; what reaches `show_sound_device` is taken as a sound
    // card number. If that gives false, there is no format worth showing.
    if (ui.rx_ad_device_no >= SOUNDCARD_NUMBER_LIMIT) {
        show_sdr_device(page);
    } else if (ui.rx_ad_device_no == DEV_NETWORK) {
        page.record("NETWORK", LIGHT_GREEN);
        page.record(format("receive format     = %s", net_rx_format_name()));
    } else if (ui.rx_ad_device_no == DEV_DISABLED) {
        page.record("DISABLED (Input from hard disk only)", LIGHT_GREEN);
    } else if (ui.rx_ad_device_no == DEV_NOT_DEFINED) {
        page.record("NOT YET SELECTED (Select Menu Option 'A')", LIGHT_RED);
    } else if (show_sound_device(page, RXAD, query)) {
        show_associated_radio(page);
        show_input_format(page);
    }
    setup_log("\n");
}

void show_network_output(Page& page) {
    // The position in this array is the bit number passed to `net_sends`: bit 0 is RAW16 and bit 3
    // is FFT1. The order must therefore match the network flags.
    constexpr std::array STREAMS{"RAW16 ", "RAW18 ", "RAW24 ",   "FFT1 ",
                                 "TIMF2 ", "FFT2 ",  "BASEB16 ", "BASEB24 "};
    std::string names;
    for (std::size_t bit = 0; bit < STREAMS.size(); ++bit)
        if (net_sends(1 << bit))
            names += STREAMS[bit];
    page.record("NETWORK", LIGHT_GREEN);
    page.record(format("send format        = %s", names.c_str()));
    // Network output alone is enough for a set-up. Marked as disabled, the sound card no longer
    // counts as a missing choice when the operator leaves the menu.
    if (ui.rx_da_device_no == DEV_NOT_DEFINED)
        ui.rx_da_device_no = DEV_DISABLED;
}

void show_rx_output_setup(Page& page, const WaveDeviceQuery& query) {
    start_section(page, "Nivora RX output to:", "\nSETUP FOR RX OUTPUT IS NOW:\n");
    // Comes before the tests below because it may change the device number that they read.
    if (net_sends())
        show_network_output(page);
    if (ui.rx_da_device_no == DEV_NOT_DEFINED) {
        const bool no_input = ui.rx_ad_device_no == DEV_NOT_DEFINED;
        page.record(
            format("NOT YET SELECTED:  %s", no_input ? "(Select input first.)" : " (Select Menu Option 'B')"),
            LIGHT_RED);
    } else if (ui.rx_da_device_no < 0) {
        // Called even though the output is already off, to renew the ranges and clear the
        // PortAudio bit. This is the write that `take_ranges_of_disabled_output` allows for.
        disable_rx_output();
        page.record("DISABLED", LIGHT_GREEN);
    } else if (show_sound_device(page, RXDA, query)) {
        page.record(format("D/A sample rate    = %i to %i", ui.rx_min_da_speed, ui.rx_max_da_speed) +
                    (uses_portaudio(RXDA) ? format(", latency factor %d", ui.rx_da_latency) : ""));
        page.record(format("D/A bytes          = %i or %i", ui.rx_min_da_bytes, ui.rx_max_da_bytes));
        page.record(format("D/A channels       = %i or %i", ui.rx_min_da_channels, ui.rx_max_da_channels));
    }
    setup_log("\n");
}

void show_converter(Page& page) {
    // Brings `converter_lo_mhz` into line with `ui` before it is printed.
    converter_lo_from_ui();
    const bool up = (ui.converter_mode & CONVERTER_UP) != 0;
    std::string frequency = format("LO frequency %.6f", converter_lo_mhz);
    // Cuts the trailing zeros: 144.300000 becomes 144.3. For a whole number such as 100.000000 the
    // cut stops at the point, so the zeros of 100 stay, and the point is then removed.
    frequency.erase(frequency.find_last_not_of('0') + 1);
    if (frequency.ends_with('.'))
        frequency.pop_back();
    page.skip();
    text_at_cell(HEADING_COLUMN, page.row, format("%s CONVERTER:", up ? "UP" : "DOWN"), LIGHT_GREEN);
    page.say(format("%s MHz.  LO is %s %s frequency.", frequency.c_str(),
                    (ui.converter_mode & CONVERTER_LO_BELOW) != 0 ? "below" : "above", up ? "IF" : "signal"));
}

} // namespace

Page show_rx_setup(const WaveDeviceQuery& query) {
    Page page = Page::cleared(0, HEADING_COLUMN);
    page.say("CURRENT A/D and D/A SETUP FOR RX", YELLOW);
    page.column = DETAIL_COLUMN;
    if (ui.use_extio != 0)
        show_extio();
    // An ExtIO receiver without a sound card has no input section; the text beside the title
    // describes it instead.
    if (ui.use_extio == 0 || ui.extio_type == EXTIO_TYPE_SOUNDCARD)
        show_rx_input_setup(page, query);
    show_rx_output_setup(page, query);
    if (ui.converter_mode != 0)
        show_converter(page);
    page.skip();
    // Back to the left edge for the DMA line and for the menu that the caller adds to the returned
    // page.
    page.column = HEADING_COLUMN;
    page.record(format("DMA rate   min=%i    max=%i", ui.min_dma_rate, ui.max_dma_rate));
    setup_log("\n");
    return page;
}

} // namespace nivora
