/*
 * Asks the operator for an Airspy's settings, tries several of them on the open unit along the
 * way, then saves them and selects the input with a matching rate and mode. One object carries the
 * dialogue: the open units, the parameters gathered so far and the screen row that the questions
 * move on. The unit has to be chosen before it can be set, and the clock correction has to be
 * known before the I/Q rate can be worked out. A separate function reads the saved file back for
 * display.
 */
#include "hardware/airspy/airspy.h"

#include "hardware/airspy/airspy_device.h"
#include "hardware/libraries/libusb.h"
#include "hardware/receivers/crystal.h"

namespace nivora {
namespace {

constexpr int ERR_AIRSPY_SAVE = 382368;

class AirspyDialogue {
public:
    void run() {
        choose_unit();
        const int nominal_rate = ask_rate();
        ask_bias();
        ask_bandwidth();
        parms_.gain_mode = ask_gain_mode(row_);
        parms_.freq_adjust = ask_freq_adjust(row_);
        const int iq_rate = corrected_rate(nominal_rate, parms_.freq_adjust);
        ask_real_mode(iq_rate);
        ask_second_unit();

        write_parms(parms_, ERR_AIRSPY_SAVE);
        // IQ_DATA is dropped for real data, and a second unit adds both TWO_RF_CHANNELS and
        // DIGITAL_IQ.
        const int mode =
            (parms_.real_mode ? 0 : IQ_DATA) | (parms_.channels == 2 ? TWO_RF_CHANNELS | DIGITAL_IQ : 0);
        // The shift doubles the rate for real data: with real_mode at 1, an I/Q rate of 2500000 Hz
        // is passed on as 5000000 Hz. airspy_show_parms shifts it back.
        select_input({DEV_AIRSPY, iq_rate << parms_.real_mode, mode, parms_.channels});
        // The destructor of units_ would close the units too, but it drops the result, so a failed
        // close can only be reported from here.
        require(units_.close_all(), ERR_AIRSPY_CLOSE);
    }

private:
    std::string error_name(int code) const {
        return library_.airspy_error_name(static_cast<airspy_error>(code));
    }
    // One index serves devices and serial numbers alike, because open_all adds to both lists
    // together.
    airspy_device* unit() const { return units_.devices()[chosen_]; }

    void choose_unit() {
        await_airspy(5, [&] {
            const int error = units_.open_all();
            return error == 0                        ? ""
                   : error == AIRSPY_ERROR_NOT_FOUND ? "Airspy not found  "
                                                     : error_name(error) + "  ";
        });
        // The wait ends as soon as a unit opens, even if its serial number could not be read and
        // it was closed again, so the list can still be empty here.
        if (units_.devices().empty())
            give_up_airspy(5, row_ + 1, "No usable Airspy device found");
        chosen_ = choose_airspy(units_.serials(), row_);
        parms_.serials[0] = units_.serials()[chosen_];
    }

    int ask_rate() {
        int rate = 0;
        // This entry point is null in an older library. The choice is then between two fixed
        // rates, where H gives number 0 and L gives number 1.
        if (library_.airspy_get_samplerates) {
            const std::vector<std::uint32_t> rates = units_.sample_rates(unit());
            parms_.rate_no = choose_airspy_rate(rates, row_);
            rate = saturate(rates[parms_.rate_no]);
        } else {
            text_at_cell(2, row_++, "Your Airspy library is old. If you have a modern firmware");
            text_at_cell(2, row_++,
                         "that can support other sampling rates you should update your " + library_.path());
            text_at_cell(2, row_, "Select sampling rate H=10 MHz or L=2.5MHz");
            parms_.rate_no = ask_letter("HL") == 'L';
            rate = AIRSPY_OLD_RATES[parms_.rate_no];
        }
        row_ += 2;
        // The library takes the number of the rate, not its value in Hz. Setting it now ends the
        // dialogue on a refusal, before anything is saved.
        if (const int error = library_.airspy_set_samplerate(unit(), parms_.rate_no))
            give_up_airspy(2, row_, "Failed to set sample rate: " + error_name(error));
        return rate;
    }

    // Draws below the bias question and wipes its own rows again without moving row_, so the
    // caller can repeat the question in place.
    bool bias_confirmed() const {
        say_lines(0, row_ + 2,
                  {"WARNING!! You have selected to send 5V DC to the input connector",
                   "The current can be 0.5 A.", "Do not connect signal generators etc."});
        const bool confirmed = ask_yes_no(0, row_ + 6, "Do you really want this? (Y/N)");
        clear_rows(row_ + 2, row_ + 6);
        return confirmed;
    }

    void ask_bias() {
        // A no to the warning leads back to the first question, so bias_t stays set only after a
        // second yes.
        do
            parms_.bias_t = ask_yes_no(2, row_, "Enable bias T (Y/N)?");
        while (parms_.bias_t && !bias_confirmed());
        // Sent after a no as well, so that a unit with the supply already on gets it switched off.
        library_.airspy_set_rf_bias(unit(), parms_.bias_t);
        row_ += 2;
    }

    void ask_bandwidth() {
        constexpr int UNLISTED = 'G' - 'A'; // elsewhere that key saves the screen
        constexpr int COUNT = AIRSPY_BANDWIDTHS.size();
        make_room(COUNT);
        // Leaving out entry 6 does not shift the letters after it: entry 7 would still be H, so
        // the index of the key is also the index in the table.
        for (int i = 0; i < COUNT; ++i)
            if (i != UNLISTED)
                text_at_cell(5, row_++, format("%c => %.1f MHz", 'A' + i, AIRSPY_BANDWIDTHS[i].mhz));
        text_at_cell(2, ++row_, "Select bandwidth from table.");
        parms_.bandwidth_no = ask_letter_index(COUNT);
        clear_rows(row_, row_);
        row_ += 2;
        make_room(12);
        text_at_cell(2, row_,
                     format("Selected bandwidth is %.1f MHz", AIRSPY_BANDWIDTHS[parms_.bandwidth_no].mhz));
        row_ += 2;
    }

    // Starts again at the top of a cleared screen if the wanted rows would not fit. With row_ at
    // 20 and 12 rows wanted, that happens when the last row is below 32.
    void make_room(int rows) {
        if (row_ + rows <= screen_last_row)
            return;
        nvr_clear_screen();
        row_ = 0;
    }

    void ask_real_mode(int iq_rate) {
        row_ += 2;
        // Real data has one value per sample where I/Q has two, so the same stream counts as twice
        // the rate: 2500000 Hz of I/Q is offered as 5000000 Hz.
        parms_.real_mode = ask_yes_no(2, row_, format("Use real data at %d Hz (Y/N)?", 2 * iq_rate));
        row_ += 2;
        if (const int error = library_.airspy_set_sample_type(unit(), parms_.sample_type()))
            give_up_airspy(2, row_, "Failed to set sample type: " + error_name(error));
    }

    void ask_second_unit() {
        if (units_.devices().size() < 2 ||
            !ask_yes_no(0, row_, "Use a second Airspy for a dual channel system? (Y/N)"))
            return;
        nvr_clear_screen();
        row_ = 0;
        // The unit already chosen is left out of the list, so with just two units the other one is
        // taken without a question.
        parms_.serials[1] = units_.serials()[choose_airspy(units_.serials(), row_, chosen_)];
        parms_.channels = 2;
    }

    // Members are destroyed in reverse order, so units_ closes its units while library_ still
    // exists. Keep units_ below library_.
    const Loaded<Libusb1> usb_;
    const Loaded<Libairspy> library_;
    AirspyUnits<Libairspy> units_{library_};
    AirspyParms parms_;
    int chosen_ = 0;
    int row_ = 5;
};

} // namespace

void airspy_setup() {
    run_dialogue([] { AirspyDialogue().run(); });
}

// If the file cannot be read, the error is returned before any line is shown.
int airspy_show_parms(int& row) {
    AirspyParms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    const std::string second_serial = parms.channels == 2 ? "  " + serial_text(parms.serials[1]) : "";
    show_parms_line(row++, "Serial no          = " + serial_text(parms.serials[0]) + second_serial);
    show_parms_line(row++, airspy_rate_line(ui.rx_ad_speed >> parms.real_mode, parms.freq_adjust));
    show_parms_line(row++, format("Gain mode          = %s, Bandwidth = %.1f MHz",
                                  parms.gain_mode ? "Sensitivity" : "Linearity",
                                  AIRSPY_BANDWIDTHS[parms.bandwidth_no].mhz));
    show_parms_line(row, format("Bias T (5V)        = %s", parms.bias_t ? "ON" : "OFF"));
    return 0;
}

} // namespace nivora
