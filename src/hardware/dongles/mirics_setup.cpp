/*
 * Asks the operator how to use a Mirics dongle, stores the answers in the parameter file and
 * selects the dongle as input. dialogue() collects the answers in one MiricsParms, in an order
 * that counts: format, IF and flavour must be known before ask_rate opens the dongle with them.
 * Rows are passed along by hand, so a longer table moves what stands below it. mirics_show_parms
 * reads the same file back for display.
 */
#include "hardware/dongles/mirics.h"

#include "hardware/dongles/mirics_device.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/dialogue.h"

namespace nivora {
namespace {

constexpr int ERR_MIRICS_OPEN = 1398;

struct Choice {
    const char* line;
    int value;
};

// Only the position in the table is used, so the letter in each text must match it: C is the third
// entry.
constexpr Choice IF_FREQUENCIES[] = {
    {"A=Zero IF", 0}, {"B=450 kHz", 450'000}, {"C=1620 kHz", 1'620'000}, {"D=2048 kHz", 2'048'000}};

constexpr Choice IF_BANDWIDTHS[] = {{"A=200 kHz", 200'000},    {"B=300 kHz", 300'000}, {"C=600 kHz", 600'000},
                                    {"D=1536 kHz", 1'536'000}, {"E=5 MHz", 5'000'000}, {"F=6 MHz", 6'000'000},
                                    {"G=7 MHz", 7'000'000},    {"H=8 MHz", 8'000'000}};

constexpr Choice FLAVOURS[] = {{"A=Default", 0}, {"B=SDRPlay", 1}};

// Takes one row for each choice and one for the prompt. Four choices from row 2 fill rows 2 to 5
// with the prompt on 6, and index 2 gives the third value, 1620000 for the IF frequencies.
int choose(int row, std::span<const Choice> choices, const char* prompt) {
    for (const Choice& choice : choices)
        text_at_cell(0, row++, choice.line);
    text_at_cell(0, row, prompt);
    return choices[ask_letter_index(static_cast<int>(choices.size()))].value;
}

int ask_format(int row) {
    for (const MiricsFormat& format : MIRICS_FORMATS)
        text_at_cell(3, row++, format.menu_line);
    // The limits 0 to 5 are the indices of MIRICS_FORMATS, and have to follow if that table
    // changes.
    return ask_int(3, row, "Select format for USB transfer (0 to 5) =>", {AFTER_PROMPT, 1, 0, 5});
}

void ask_intermediate_frequency(MiricsParms& parms) {
    nvr_clear_screen();
    text_at_cell(0, 0, MIRICS_FORMATS[parms.sample_format].menu_line);
    parms.if_freq = choose(2, IF_FREQUENCIES, "Select IF frequency (A to D) =>");
    clear_rows(2, 6);
    text_at_cell(0, 2, format("Selected IF frequency is %d Hz", parms.if_freq));
    // Eight choices from row 4 end on row 11, with the prompt on 12 and the result on 13. That is
    // why dialogue() goes on at row 15.
    parms.if_bandwidth = choose(4, IF_BANDWIDTHS, "Select IF bandwidth (A to H) =>");
    text_at_cell(0, 13, format("Selected bandwidth is %d Hz", parms.if_bandwidth));
}

/// Gives the rate that the dongle makes of the answer.
int ask_rate(const Libmirisdr& library, std::uint32_t index, const MiricsParms& parms, int row) {
    constexpr int LOWEST = 1'500'000, HIGHEST = 15'000'000;
    // Open for this question only: the handle closes the dongle on return.
    const Libmirisdr::Handle dongle = library.open(index, parms.hw_flavour);
    require(dongle != nullptr, ERR_MIRICS_OPEN);
    library.mirisdr_set_sample_format(dongle.get(), parms.mirics_format_name());
    library.mirisdr_set_if_freq(dongle.get(), parms.if_freq);
    library.mirisdr_set_bandwidth(dongle.get(), parms.if_bandwidth);

    const std::string prompt = format("Set sampling speed in Hz (%d to %d) =>", LOWEST, HIGHEST);
    while (library.mirisdr_set_sample_rate(dongle.get(),
                                           ask_int(3, row, prompt, {AFTER_PROMPT, 10, LOWEST, HIGHEST})) < 0)
        report_refused_rate(row + 2);
    // The library may settle on another rate than the one asked for, and everything later is
    // reckoned from the rate it reports. It is unsigned there, but an int in the file.
    return saturate(library.mirisdr_get_sample_rate(dongle.get()));
}

void dialogue() {
    const Loaded<Libmirisdr> library;
    MiricsParms parms;
    int row = 0;
    const Dongle chosen = library.directory.choose("Mirics not found.", row);
    parms.serial = chosen.serial;
    parms.sample_format = ask_format(row);
    ask_intermediate_frequency(parms);

    row = 15;
    if (library.has_flavours) {
        text_at_cell(0, row, "Flavours:");
        parms.hw_flavour = choose(row + 1, FLAVOURS, "Select hardware flavour:");
        // The heading is on row 15, the two flavours on 16 and 17 and the prompt on 18, so the
        // next question starts on 20.
        row += 5;
    }
    parms.sampling_speed = ask_rate(library, chosen.index, parms, row);
    text_at_cell(3, row + 3, format("Actual sampling speed is %d Hz", parms.sampling_speed));
    parms.freq_adjust = ask_freq_adjust(row + 5);

    // The USB transfer is not asked for, so the file gets the default, 1 for bulk.
    write_parms(parms, ERR_DONGLE_SAVE);
    // The flags follow from the answers: an IF of 450 kHz with format 1 gives all three, zero IF
    // with format 2 gives IQ_DATA alone.
    select_input({DEV_MIRICS, corrected_rate(parms.sampling_speed, parms.freq_adjust),
                  IQ_DATA | (parms.if_freq != 0 ? DIGITAL_IQ : 0) |
                      (parms.sample_format == MIRICS_BYTE_FORMAT ? BYTE_INPUT : 0)});
}

} // namespace

void mirics_setup() {
    run_dialogue(dialogue);
}

// Gives the error and leaves `row` alone if the file cannot be used, otherwise moves `row` on by
// three and gives 0.
int mirics_show_parms(int& row) {
    MiricsParms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    // One unit of freq_adjust is 10 ppb, so 150 is shown as 1500 ppb.
    show_parms_line(row++, format("Sampling rate      = %i, Xtal adjust = %.0f ppb", parms.sampling_speed,
                                  parms.freq_adjust * 10.0));
    show_parms_line(row++, format("Sampling format    = %s  USB transfer: %s", parms.mirics_format_name(),
                                  parms.bulk_transfer ? "bulk" : "isosynchronous"));
    show_parms_line(row++, format("IF frequency       = %d kHz, IF bandwidth = %d kHz", parms.if_freq / 1000,
                                  parms.if_bandwidth / 1000));
    return 0;
}

} // namespace nivora
