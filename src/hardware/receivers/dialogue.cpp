/*
 * Asks the questions of the set-up dialogues and turns keys and typed numbers into checked values.
 * run_dialogue is the outer frame: the questions run inside it, and whatever they throw to break
 * off ends in its call of attempt. The questions share the screen, and several hand back the next
 * free row so that the caller can go on below them.
 */
#include "hardware/receivers/dialogue.h"

#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/threads/kill.h"
#include "streams/sound/setup_log.h"

namespace nivora {
namespace {

template <class Answer>
Answer unless_killed(Answer answer) {
    // The flag is tested after the input call has returned, so an answer that comes back during a
    // stop is dropped rather than used.
    if (kill_all_flag)
        throw Abandoned{};
    return answer;
}

} // namespace

void run_dialogue(const std::function<void()>& dialogue) {
    set_text_colour(GREY);
    nvr_clear_screen();
    // attempt returns an empty function unless the dialogue threw Unusable. The screen is thus
    // drawn after the dialogue's own objects have been destroyed.
    if (const auto failure_screen = attempt(dialogue))
        failure_screen();
    nvr_clear_screen();
}

int say_lines(int column, int row, std::initializer_list<std::string> lines) {
    for (const std::string& line : lines)
        text_at_cell(column, row++, line);
    return row;
}

void say_and_log(int column, int row, const std::string& text) {
    text_at_cell(column, row, text);
    setup_log("\n" + text);
}

void press_any_key(int column, int row) {
    text_at_cell(column, row, PRESS_ANY_KEY);
    await_key();
}

void give_up(const std::string& reason) {
    text_at_cell(5, 5, reason);
    press_any_key(5, 7);
    // The reason has been read by now, and attempt adds nothing to an Abandoned.
    throw Abandoned{};
}

void throw_message(int column, int row, const std::string& text) {
    // The screen is drawn only after this function has returned to attempt's caller, so the lambda
    // holds its own copy of the text.
    throw Unusable{[=] {
        set_text_colour(GREY);
        nvr_clear_screen();
        say_and_log(column, row, text);
        press_any_key(column, row + 2);
        nvr_clear_screen();
    }};
}

int ask_key() {
    return unless_killed(await_cmd_key());
}

char ask_letter(std::string_view letters) {
    // With "YN" a G goes through ask_key; with seven or more letters from ask_letter_index it has
    // to arrive as an answer.
    const bool g_is_an_answer = letters.find('G') != letters.npos; // otherwise it saves the screen
    for (;;) {
        const int key = g_is_an_answer ? unless_killed(await_upper_key()) : ask_key();
        for (const char letter : letters)
            if (key == letter)
                return letter;
    }
}

int ask_letter_index(int count) {
    std::string letters;
    for (int i = 0; i < count; ++i)
        letters += static_cast<char>('A' + i);
    // The letters are consecutive from A, so with a count of 3 the key C gives 2.
    return ask_letter(letters) - 'A';
}

bool ask_yes_no(int column, int row, const std::string& question) {
    text_at_cell(column, row, question);
    return ask_letter("YN") == 'Y';
}

int ask_int(int column, int row, const std::string& prompt, IntEntry entry) {
    text_at_cell(column, row, prompt);
    if (entry.column == AFTER_PROMPT)
        entry.column = column + static_cast<int>(prompt.size()) + 1;
    return unless_killed(enter_int(entry.column, row, entry.width, entry.min, entry.max));
}

int ask_freq_adjust(int row, const std::string& prompt, int entry_column) {
    constexpr double LARGEST_PPB = 300000;
    text_at_cell(3, row, prompt);
    // The cast drops the fraction: -125 ppb becomes -12. The largest entry gives 30000, which is
    // just what FREQ_ADJUST_LIMITS accepts.
    return static_cast<int>(unless_killed(enter_float(entry_column, row, 9, -LARGEST_PPB, LARGEST_PPB)) / 10);
}

int ask_clock_shift(int row, const std::string& prompt, int entry_column) {
    return ask_int(5, row, prompt, {entry_column, 6, -10000, 10000});
}

int choose_device(const std::vector<std::string>& lines, const char* autoselected, int& row) {
    row = 2;
    for (const std::string& line : lines)
        text_at_cell(3, row++, line);
    const int question_row = row + 1;
    row += 3;
    // An empty list gives -1 and takes the same path as a single device, returning 0, so callers
    // must rule it out beforehand.
    const int last = static_cast<int>(lines.size()) - 1;
    if (last > 0)
        return ask_int(3, question_row, "Select device by line number:", {AFTER_PROMPT, 2, 0, last});
    text_at_cell(3, question_row, autoselected);
    return 0;
}

int ask_gain_mode(int& row) {
    // From row 10 the texts fill rows 10 to 12, the answer is typed on row 14 and the caller goes
    // on at row 16.
    row = say_lines(3, row, {"Select gain mode.", "0=Linearity.", "1=Sensitivity."}) + 1;
    const int mode = ask_int(3, row, "=>", {6, 1, 0, 1});
    row += 2;
    return mode;
}

void announce_usb_search(int row, const char* text) {
    const TextColour red(LIGHT_RED);
    say_and_log(10, row, text);
    text_at_cell(10, row + 1, "Reset CPU, USB and SDR hardware if system hangs here.");
    nvr_refresh_screen();
}

std::string rate_text(double hz) {
    // The limit lies just under 1 MHz, so that a computed 999999.95 Hz reads 1.000 MHz and not
    // 1000.000 kHz.
    return hz > 999999.9 ? format("%8.3f MHz", hz * 1e-6) : format("%8.3f kHz", hz * 1e-3);
}

void select_input(ReceiverFormat format) {
    ui.rx_ad_device_no = format.device;
    ui.rx_ad_speed = format.rate;
    ui.rx_input_mode = format.mode;
    ui.rx_rf_channels = format.rf_channels;
    // I/Q data takes two channels for each RF channel: two RF channels make four.
    ui.rx_ad_channels = format.rf_channels * (format.mode & IQ_DATA ? 2 : 1);
    ui.rx_ad_mode = 0;
}

} // namespace nivora
