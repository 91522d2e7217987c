#pragma once

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "hardware/receivers/failure.h"

#include <initializer_list>
#include <string>
#include <vector>

// The pieces of the receivers' set-up dialogues. Each question throws Abandoned when the program is being
// stopped, so a dialogue is a plain list of questions that saves nothing before the last answer.
namespace nivora {

/// Runs a dialogue on a clean screen and shows its failure, if it has one.
void run_dialogue(const std::function<void()>& dialogue);

/// Writes one line under the other, and gives the row after them.
int say_lines(int column, int row, std::initializer_list<std::string> lines);

/// Writes the text on the screen and into the set-up log.
void say_and_log(int column, int row, const std::string& text);

void press_any_key(int column, int row);

/// Tells, near the top of the screen, why the dialogue cannot go on, and abandons it after a key.
[[noreturn]] void give_up(const std::string& reason);

/// Throws Unusable with a screen that has just this text and waits for a key.
[[noreturn]] void throw_message(int column, int row, const std::string& text);

/// Any key, in upper case.
int ask_key();
/// Waits for one of the upper-case `letters`.
char ask_letter(std::string_view letters);
/// Waits for one of the first `count` letters of the alphabet and gives its index.
int ask_letter_index(int count);
bool ask_yes_no(int column, int row, const std::string& question);

/// Stands for the column one past the end of the prompt.
inline constexpr int AFTER_PROMPT = -1;

struct IntEntry {
    int column;
    int width;
    int min;
    int max;
};

int ask_int(int column, int row, const std::string& prompt, IntEntry entry);

/// Asks for an error in ppb and gives it in units of 10 ppb.
int ask_freq_adjust(int row, const std::string& prompt = "Enter xtal error in ppb =>", int entry_column = 32);

/// Asks by how many Hz the sampling clock is off.
int ask_clock_shift(int row, const std::string& prompt, int entry_column);

/// Lists devices from row 2 and asks which, unless there is only one. Leaves `row` below the question.
int choose_device(const std::vector<std::string>& lines, const char* autoselected, int& row);

/// "Select gain mode.": 0 for linearity, 1 for sensitivity. Leaves `row` below the question.
int ask_gain_mode(int& row);

/// The red notice that stands while a maker's library looks for its hardware.
void announce_usb_search(int row, const char* text);

/// "125.000 kHz" or "1.600 MHz", the number eight characters wide.
std::string rate_text(double hz);

/// What a receiver delivers.
struct ReceiverFormat {
    InputDevice device;
    int rate;
    int mode; ///< bits of ui.rx_input_mode
    int rf_channels = 1;
};

/// The last step of a dialogue: makes the receiver the input in `ui`.
void select_input(ReceiverFormat format);

} // namespace nivora
