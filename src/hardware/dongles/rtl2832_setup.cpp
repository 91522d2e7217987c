/*
 * Asks the operator how to use an RTL2832 dongle, saves the answers and selects the dongle as
 * input. Unlike a plain form, dialogue() keeps the dongle open throughout, since the questions
 * about rate, gain mode and bandwidth depend on what the library answers for it. Each ask function
 * takes `row` by reference and leaves it where the next question can start. rtl2832_show_parms
 * reads the saved file back for display.
 */
#include "hardware/dongles/rtl2832.h"

#include "core/platform/clock.h"
#include "core/screen/notices.h"
#include "hardware/dongles/rtl2832_device.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/dialogue.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_RTL2832_OPEN = 1348;

/// The chip has two ranges of rates, with nothing between them.
int ask_rate(const Librtlsdr& library, rtlsdr_dev_t* dongle, int& row) {
    constexpr int LOW_MIN = 230000, LOW_MAX = 300000, HIGH_MIN = 900001, HIGH_MAX = 2400000;
    const std::string prompt =
        format("Set sampling speed in Hz (%d to %d or %d to %d) =>", LOW_MIN, LOW_MAX, HIGH_MIN, HIGH_MAX);
    for (;;) {
        int rate = ask_int(3, row, prompt, {AFTER_PROMPT, 7, LOW_MIN, HIGH_MAX});
        // A rate in the gap goes to the nearer edge, and the lower one wins a tie: 600000 becomes
        // 300000, while 600001 becomes 900001.
        if (rate > LOW_MAX && rate < HIGH_MIN)
            rate = rate - LOW_MAX <= HIGH_MIN - rate ? LOW_MAX : HIGH_MIN;
        if (library.rtlsdr_set_sample_rate(dongle, rate) >= 0)
            break;
        report_refused_rate(row + 2);
    }
    row += 2;
    // What the library reports, which need not be exactly the rate asked for.
    return saturate(library.rtlsdr_get_sample_rate(dongle));
}

int ask_rf_input(int& row) {
    // Follows the size of the name table, so the list and the limit of the question stay together.
    constexpr int LAST = RTL2832_INPUT_NAMES.size() - 1;
    text_at_cell(3, row++, "RF input modes:");
    for (int mode = 0; mode <= LAST; ++mode)
        text_at_cell(3, row++, format("%d = %s", mode, RTL2832_INPUT_NAMES[mode]));
    const int mode = ask_int(3, row + 1, "Select :", {AFTER_PROMPT, 2, 0, LAST});
    row += 3;
    return mode;
}

/// A library with further gain modes answers one that it does not have with its highest.
int highest_gain_mode(const Librtlsdr& library, rtlsdr_dev_t* dongle) {
    constexpr int BEYOND_ANY_MODE = 32;
    // An answer of 0 or an error becomes 1, the plain manual mode that every library has. At most
    // 9 is given, because the question takes a single digit: 5 stays 5, and 12 becomes 9.
    return std::clamp(library.rtlsdr_set_tuner_gain_mode(dongle, BEYOND_ANY_MODE), 1, 9);
}

int ask_tuner_gain_mode(int highest, int& row) {
    row = say_lines(3, row, {"Select gain mode:", "0 = Auto", "1 = Original Osmocom"});
    // With a highest mode of 5 the list goes on with "2 = Linearity", "to" and "5 = Sensitivity";
    // with 1 it ends after the first two modes.
    if (highest > 1) {
        text_at_cell(3, row++, "2 = Linearity");
        if (highest > 3)
            text_at_cell(3, row++, "to");
        text_at_cell(3, row++, format("%d = Sensitivity", highest));
    }
    const int mode =
        ask_int(3, row + 1, format("Enter gain mode (0 to %d) =>", highest), {AFTER_PROMPT, 1, 0, highest});
    row += 3;
    return mode;
}

// Gives 0, which leaves the bandwidth to the library, if either optional function is absent or
// there is no real choice.
int ask_bandwidth(const Librtlsdr& library, rtlsdr_dev_t* dongle, int& row) {
    constexpr int MOST_OFFERED = 32;
    if (!library.rtlsdr_get_tuner_bandwidths || !library.rtlsdr_set_tuner_bandwidth)
        return 0;
    // Without a list the library only gives the number, which sets the size of the vector for the
    // second call.
    const int count = library.rtlsdr_get_tuner_bandwidths(dongle, nullptr);
    if (count <= 1)
        return 0;
    std::vector<int> bandwidths(count);
    library.rtlsdr_get_tuner_bandwidths(dongle, bandwidths.data());

    const int offered = std::min(count, MOST_OFFERED);
    for (int i = 0; i < offered; ++i)
        text_at_cell(3, row++, format("%c => %d kHz", 'A' + i, bandwidths[i] / 1000));
    show_screen_too_low(++row);
    text_at_cell(0, row, "Select bandwidth from table.");
    // Only `offered` letters are accepted, so the index stays inside the vector even if the list
    // is longer than the menu.
    const int bandwidth = bandwidths[ask_letter_index(offered)];
    clear_rows(row, row);
    text_at_cell(10, row, format("Selected bandwidth = %d kHz", bandwidth / 1000));
    row += 2;
    return bandwidth;
}

void dialogue() {
    const Loaded<Librtlsdr> library;
    Rtl2832Parms parms;
    int row = 0;
    const Dongle chosen = library.directory.choose("RTL2832 not found.", row);
    parms.serial = chosen.serial;
    nvr_sleep(100'000); // listing it has opened and closed it
    // Declared after `library`, so it is closed before the library goes.
    const Librtlsdr::Handle dongle = library.open(chosen.index);
    require(dongle != nullptr, ERR_RTL2832_OPEN);

    parms.sampling_speed = ask_rate(library, dongle.get(), row);
    parms.direct_sampling = ask_rf_input(row);
    // The further modes belong to the tuner, which direct sampling does not use. Then 1 is passed
    // as the highest mode, and the library is not asked.
    parms.gain_mode =
        ask_tuner_gain_mode(parms.direct_sampling ? 1 : highest_gain_mode(library, dongle.get()), row);
    parms.bandwidth = ask_bandwidth(library, dongle.get(), row);
    show_screen_too_low(row);
    parms.freq_adjust = ask_freq_adjust(row);

    write_parms(parms, ERR_DONGLE_SAVE);
    // The driver compares this corrected rate with the one it works out from the file, and does
    // not start if they differ.
    select_input({DEV_RTL2832, corrected_rate(parms.sampling_speed, parms.freq_adjust), IQ_DATA});
}

} // namespace

void rtl2832_setup() {
    run_dialogue(dialogue);
}

// On an error `row` is unchanged and the error is returned.
int rtl2832_show_parms(int& row) {
    Rtl2832Parms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    // freq_adjust counts in units of 10 ppb: -25 is shown as -250 ppb.
    show_parms_line(row++, format("Sampling rate = %i, Gain mode = %d, Xtal adjust = %.0f ppb",
                                  parms.sampling_speed, parms.gain_mode, parms.freq_adjust * 10.0));
    show_parms_line(
        row++,
        format("Rf input mode = %d (%s)", parms.direct_sampling, RTL2832_INPUT_NAMES[parms.direct_sampling]),
        Logged::NO);
    // 0 kHz here means that the library chooses.
    show_parms_line(row++, format("IF bandwidth  = %d kHz", parms.bandwidth / 1000));
    return 0;
}

} // namespace nivora
