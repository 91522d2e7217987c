/*
 * Asks for the global settings and writes the answers straight into ui. Number and choice
 * questions share one pattern: ask, check, and ask again with a line that says what is wanted,
 * until the answer fits or the questioner is abandoned. An abandoned question still gives a valid
 * answer, the lowest number or the first choice, so the callers need no error path. The operator's
 * level decides which questions are put; the screen size is asked at every level.
 */
#include "app/setup_questions.h"

#include "core/base/format.h"
#include "core/params/ui.h"
#include "core/platform/processor.h"

#include <algorithm>
#include <string_view>

namespace nivora {

namespace {

constexpr int MAX_TIMER_RESOLUTION = 999; // ms

/// The answer that was refused, and what is wanted, below the question.
Questioner::Lines with_refusal(Questioner::Lines lines, std::string reason) {
    // Goes in front because the input field belongs to the last line, which must stay the
    // question. A question that ends on row 6 gets its refusal on row 8. The list must not be
    // empty.
    lines.insert(lines.begin(), {lines.back().row + 2, std::move(reason)});
    return lines;
}

// Joins the characters for reading: "ZAB" gives "Z, A or B", and a single one stands alone.
std::string listed(std::string_view choices) {
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i)
        text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(1, choices[i]);
    return text;
}

/// The window's field keeps to `field_maximum`, which may be below what the console accepts.
int ask_within(Questioner& questioner, const Questioner::Lines& question, int column, int minimum,
               int maximum, int field_maximum) {
    // Each refusal is built from the untouched question, so that repeated wrong answers do not
    // pile up lines.
    Questioner::Lines lines = question;
    while (!questioner.abandoned()) {
        // Checked against `maximum`, not the limit of the field: with 4 processors an answer of 4
        // passes, although the window's field stops at 3.
        if (const int value = questioner.ask_number(lines, column, minimum, field_maximum);
            value >= minimum && value <= maximum)
            return value;
        lines = with_refusal(question, format("Please give a number from %d to %d.", minimum, maximum));
    }
    return minimum;
}

int ask_within(Questioner& questioner, const Questioner::Line& line, int column, int minimum, int maximum) {
    return ask_within(questioner, Questioner::Lines{line}, column, minimum, maximum, maximum);
}

// Priorities 0 and 1 need no confirmation; for the others any key but Y counts as no.
bool priority_is_meant(Questioner& questioner, int priority) {
    if (priority == 2)
        return questioner.ask_key({{3, "Are you sure? (Y/N)"}}) == 'Y';
    if (priority == 3)
        return questioner.ask_key({{3, "Hmmm, you are the expert so you know what might happen...."},
                                   {5, "Are you really sure? (Y/N)"}}) == 'Y';
    return true;
}

void ask_priority(Questioner& questioner) {
    const char* question = is_expert() ? "Set process priority (0=NORMAL to 3=REALTIME)"
                                       : "Set process priority (0=NORMAL to 2=HIGH)";
    // The digit becomes its value, '2' giving 2. A refused confirmation puts the question again.
    // The loop also ends when nobody answers: ask_one_of then gives '0', which needs no
    // confirmation.
    do
        ui.process_priority = ask_one_of(questioner, is_expert() ? "0123" : "012", {{7, question}}) - '0';
    while (!priority_is_meant(questioner, ui.process_priority));
}

void ask_blocked_processors(Questioner& questioner) {
    // Set first, so that a machine with one processor leaves with none blocked.
    ui.max_blocked_cpus = 0;
    if (no_of_processors == 1)
        return;
    // An answer beyond the processors is refused with the range, as the other numbers are, and not cut down
    // without a word.
    ui.max_blocked_cpus = ask_within(questioner,
                                     {{2, format("This system has % d processors.", no_of_processors)},
                                      {3, "How many do you allow Nivora to block?"},
                                      {4, "If you run several instances of Nivora on one multiprocessor"},
                                      {5, "platform it may be a bad idea to allow the total number"},
                                      {6, "of blocked CPUs to be more that the total number less one."},
                                      {8, "=>"}},
                                     3, 0, no_of_processors, no_of_processors - 1);
}

void ask_expert_settings(Questioner& questioner) {
    ui.timer_resolution = ask_within(
        questioner,
        {6, format("Set timer resolution in %d to %d ms (0 to use default)", 1, MAX_TIMER_RESOLUTION)}, 56, 0,
        MAX_TIMER_RESOLUTION);
    const int letter =
        ask_one_of(questioner, "ZABCDEFG",
                   {{6, "Set autostart: Z=none,A=WCW,B=CW,C=MS,D=SSB,E=FM,F=AM,G=QRSS"}, {8, "=>"}});
    // Stored as the character code of the letter, with 0 for none. Z is the first choice, so an
    // abandoned question sets no autostart.
    ui.autostart = letter == 'Z' ? 0 : letter;
}

void ask_screen_size(Questioner& questioner) {
    const int in_pixels = ask_one_of(questioner, "YN",
                                     {{2, "You can specify the screen size in pixels or as a percentage"},
                                      {3, "of the entire area of all your screens. Enter Y for sizes in"},
                                      {4, "pixels or N for sizes as % (Y/N)=>"}});
    // The sign tells the units apart: 1920 pixels are stored as -1920 and 80 percent as 80. Y is
    // the first choice, so an abandoned set-up ends with -500 and -400.
    if (in_pixels == 'Y') {
        ui.screen_width_pct =
            -ask_within(questioner, {6, "Screen width in pixels (500 to 10000):"}, 46, 500, 10000);
        ui.screen_height_pct =
            -ask_within(questioner, {7, "Screen height in pixels (400 to 10000):"}, 47, 400, 10000);
    } else {
        // The field's column is counted by hand: this prompt has 45 characters and the field
        // stands at 46. A change of the wording has to move it.
        ui.screen_width_pct =
            ask_within(questioner, {6, "Percentage of screen width to use(25 to 100):"}, 46, 25, 100);
        ui.screen_height_pct =
            ask_within(questioner, {7, "Percentage of screen height to use(25 to 100):"}, 47, 25, 100);
    }
}

} // namespace

// `choices` must not be empty and must hold capitals, since ask_key answers in upper case. A key
// of 0 is never accepted.
int ask_one_of(Questioner& questioner, std::string_view choices, const Questioner::Lines& lines) {
    Questioner::Lines asked = lines;
    while (!questioner.abandoned()) {
        if (const int key = questioner.ask_key(asked); key != 0 && std::ranges::count(choices, key) > 0)
            return key;
        asked = with_refusal(lines, "Please answer " + listed(choices) + ".");
    }
    return choices.front();
}

void ask_global_parameters(Questioner& questioner) {
    // A newcomer gets these three values without being asked, and font_chosen is not called.
    if (is_newcomer()) {
        ui.process_priority = 1;
        ui.font_scale = 2;
        ui.max_blocked_cpus = 0;
    } else {
        // A field, so that the Enter after the digit is not taken by the list of system fonts.
        ui.font_scale =
            ask_within(questioner, {5, "Enter font scale (1 to 5), 0 for system fonts:"}, 48, 0, 5);
        // Must follow the assignment above, since the questioner is told here that ui.font_scale
        // can be read.
        questioner.font_chosen();
        ask_priority(questioner);
        ask_blocked_processors(questioner);
    }
    if (is_expert())
        ask_expert_settings(questioner);
    ask_screen_size(questioner);
}

} // namespace nivora
