/*
 * Runs the CW keying set-up screen on a live transmitter chain. One chain and its TXAD thread
 * serve the whole visit: each turn of the loop redraws the settings, measures the tone until a key
 * is pressed, and then lets obey change cwproc. While it waits, the chain passes its levels to a
 * ToneMeter, which prints a reading now and then and switches the tone lamp. Output is switched
 * off before the chain is opened and again at the end, and the transmitter is closed even if no
 * chain could be opened.
 */
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/readout_flags.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "hardware/tx_control.h"
#include "transmitter/cw/cw_chain.h"
#include "transmitter/setup/tx_screens.h"
#include "transmitter/transmitter.h"
#include "transmitter/tx_window_file.h"
#include "transmitter/txproc_file.h"

#include <algorithm>
#include <limits>

namespace nivora {
namespace {

constexpr int ERR_PILOT_PRESTART_TOO_LONG = 1070;

// A longer ui.tx_pilot_microsec, above a tenth of a second, makes cw_setup_screen give up before
// it opens anything.
constexpr int LONGEST_PRESTART_MICROSECONDS = 100000;
constexpr int HIGHEST_FILE_NUMBER = 10;
constexpr int PROMPT_ROW = 33;
constexpr int TIMING_ROW = 1; // the delay line, between the title and the text

/// Only then is the carrier the operator's to choose.
bool carrier_is_fixed() {
    return ui.transceiver_mode == 2;
}

/// A box that lights up while a key is down.
class Lamp {
public:
    Lamp(int column, int label_column, const char* label)
        : column_(column), label_column_(label_column), label_(label) {}

    void show(bool lit) {
        // shown_ starts empty, and an empty optional equals neither true nor false, so the first
        // call draws in any case. Later calls draw only when the state changes.
        if (std::exchange(shown_, lit) == lit)
            return;
        // Rows 29 to 31; the label goes on the middle one, after the fill, which would otherwise
        // cover it.
        nvr_fill_box(column_ * text_width, 29 * text_height, 10 * text_width, 3 * text_height,
                     lit ? LIGHT_RED : GREY);
        text_at_cell(label_column_, 30, label_);
    }

private:
    int column_;
    int label_column_;
    const char* label_;
    std::optional<bool> shown_;
};

class ToneMeter {
public:
    void add(float level) {
        sum_ += level;
        highest_ = std::max(highest_, level);
        lowest_ = std::min(lowest_, level);
        ++count_;
    }

    void show_when_due(Lamp& lamp) {
        // The earliest reading comes with the 4001st level. Until then nothing is drawn and the
        // lamp keeps its state.
        if (count_ <= ENTRIES_FOR_A_READING)
            return;
        const double average = sum_ / count_;
        text_at_cell(1, 21, format("%-11.3f%-11.3f%-11.3f", average, highest_, lowest_));
        // The meter is then reset in place, so each reading stands alone and the watcher's
        // reference to the meter stays valid.
        lamp.show(average >= KEY_THRESHOLD);
        *this = {};
    }

private:
    static constexpr int ENTRIES_FOR_A_READING = 4000;

    double sum_ = 0;
    float highest_ = 0;
    // Starts at the largest float so that the first level replaces it.
    float lowest_ = std::numeric_limits<float>::max();
    int count_ = 0;
};

void show_source(int row, const char* description, bool enabled) {
    text_at_cell(1, row, format("%s[%s]", description, enabled ? "Enabled" : "Disabled"),
                 enabled ? YELLOW : GREY);
}

void show_settings() {
    nvr_clear_screen();
    text_at_cell(20, 0, "Setup for CW keying.");
    text_at_cell(1, 2, "There are three ways to produce Morse code in Nivora:");
    text_at_cell(1, 3, "Press keys to toggle/change");
    show_source(5, "'T' = Tone into the microphone input. (Fast keying)  ", cwproc.tone_key);
    show_source(6, "'H' = Hardware Parallel port pin 13 or Si570. ", cwproc.hand_key);
    show_source(7, "'C' = Computer generated from ascii on keyboard.  ", cwproc.ascii_input);
    int row = 8;
    // rise_time is kept in thousandths of a millisecond: 5 ms typed under 'A' is stored as 5000
    // and shown here as 5.00.
    text_at_cell(1, row++, format("'A' = Rise time = %.2f ms.", 0.001 * cwproc.rise_time));
    text_at_cell(1, row++, format("'B' = Delay margin = %d ms.", cwproc.delay_margin.load()));
    // The carrier takes a row only when it can be chosen, so the list ends on row 11 or 12, clear
    // of the file keys on row 16.
    if (carrier_is_fixed())
        text_at_cell(1, row++, format("'D' = Carrier frequency = %d Hz.", cwproc.carrier_freq.load()));
    text_at_cell(1, row++, format("'E' = Sidetone level = %d.", cwproc.sidetone_ampl.load()));
    text_at_cell(1, row++, format("'F' = Sidetone frequency = %d Hz.", cwproc.sidetone_freq.load()));
    show_file_keys(16);
    text_at_cell(0, 17, "F3 to toggle output");
    show_tx_output_toggle(20, 17);
}

void show_tone_advice() {
    for (const int row : {19, 27})
        text_at_cell(0, row, std::string(screen_last_col + 1, '-'));
    text_at_cell(0, 20, "Average       Max        Min");
    text_at_cell(0, 22, "Set tone level and frequency for numbers well above 1.0 with key down.");
    text_at_cell(0, 23, "Make sure the numbers are well below 1.0 with key up.");
    text_at_cell(0, 24, "Typically Min(key down) > 10.0 and Max(key up) < 0.1.");
    // Half the sampling speed, in kHz: 48000 gives 24.0.
    text_at_cell(0, 25,
                 format("Your Nyquist frequency is %.1f kHz so you should use a keying tone",
                        0.0005 * ui.tx_ad_speed));
    text_at_cell(0, 26, "that is a little lower than this.");
}

int key_and_watch(CwChain& chain) {
    ToneMeter meter;
    Lamp tone_lamp(5, 8, "TONE");
    Lamp hand_lamp(20, 22, "HAND");
    // The watcher refers to the local meter, so it must be cleared before this function returns:
    // the chain lives on into the next turn of the loop.
    chain.level_watcher = [&meter](float level) { meter.add(level); };
    const int key = run_chain_until_key(chain, [&] {
        meter.show_when_due(tone_lamp);
        hand_lamp.show(hand_key_state);
    });
    chain.level_watcher = {};
    return key;
}

int ask(const char* prompt, int column, int minimum, int maximum) {
    text_at_cell(0, PROMPT_ROW, prompt);
    return enter_int(column, PROMPT_ROW, 6, minimum, maximum);
}

// Keys without a case of their own go to obey_common_key, even 'X', since the loop tests the key
// only afterwards.
void obey(int key) {
    switch (key) {
    case 'A':
        text_at_cell(0, PROMPT_ROW, "Rise time (ms):");
        cwproc.rise_time = saturate_round(1000 * enter_float(15, PROMPT_ROW, 6, 1, 100));
        break;
    case 'B': cwproc.delay_margin = ask("Output delay margin:", 20, 1, 25); break;
    case 'C': cwproc.ascii_input = !cwproc.ascii_input; break;
    case 'H': cwproc.hand_key = !cwproc.hand_key; break;
    case 'T': cwproc.tone_key = !cwproc.tone_key; break;
    case 'D':
        // In other modes the key asks nothing. The range is half the output speed to either side:
        // 96000 allows -48000 to 48000 Hz.
        if (carrier_is_fixed())
            cwproc.carrier_freq =
                ask("Carrier frequency in Hz:", 24, -ui.tx_da_speed / 2, ui.tx_da_speed / 2);
        break;
    case 'E': cwproc.sidetone_ampl = ask("Sidetone level:", 20, 0, 1000); break;
    case 'F': cwproc.sidetone_freq = ask("Sidetone frequency:", 20, 50, 10000); break;
    default: obey_common_key(key, HIGHEST_FILE_NUMBER);
    }
    // Comes after the switch, so that the carrier is placed from the value that cwproc holds once
    // the key has been obeyed.
    if (key == 'D' || key == 'R')
        place_tx_carrier(cwproc.carrier_freq);
}

} // namespace

void cw_setup_screen() {
    rx_mode = RX_MODE_CW;
    read_tg_par();
    tg.spproc_no = 0;
    if (!read_txproc_par())
        cwproc_defaults();
    if (ui.tx_pilot_microsec > LONGEST_PRESTART_MICROSECONDS)
        return nvrerr(ERR_PILOT_PRESTART_TOO_LONG);

    tx_output_on = false;
    if (CwChain* const chain = open_cw_chain()) {
        nvr_start_thread(THREAD_TXAD);
        chain->show_timing_on_row(TIMING_ROW);
        delay_time_display = true;
        for (int key = KEY_NONE; key != 'X' && !kill_all_flag;) {
            show_settings();
            show_tone_advice();
            key = key_and_watch(*chain);
            obey(key);
        }
        // Display and thread are stopped in the reverse order of their start, and both before the
        // transmitter is closed.
        delay_time_display = false;
        stop_thread(THREAD_TXAD);
    }
    close_transmitter();
    tx_output_on = false;
    tg.spproc_no = 0;
}

} // namespace nivora
