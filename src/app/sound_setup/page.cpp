/*
 * Writes set-up screens line by line and reads the operator's answers. `row` is the shared state:
 * writing and asking move it down, and a caller that wants to repeat a question on the same line
 * steps it back. The questions build on each other, ask_either on ask_int and ask_yes_no on
 * ask_key, and their loops give up when kill_all_flag is set.
 */
#include "app/sound_setup/page.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/sound/setup_log.h"

#include <algorithm>

namespace nivora {

Page Page::cleared(int first_row, int left_column) {
    nvr_clear_screen();
    return Page(first_row, left_column);
}

void Page::say(std::string_view text, Colour colour) {
    text_at_cell(column, row++, text, colour);
}

void Page::say_lines(std::initializer_list<std::string_view> lines, Colour colour) {
    for (const std::string_view line : lines)
        say(line, colour);
}

void Page::record(std::string_view text, Colour colour) {
    say(text, colour);
    // The line break goes before the text, so whatever is logged next continues on this line
    // unless it brings its own.
    setup_log("\n");
    setup_log(text);
}

void Page::make_room() {
    // say does not check the height, so lists of unknown length call this before each line.
    if (row >= screen_last_row)
        show_screen_too_small(row);
}

int Page::press_any_key() {
    // A list may have run past the bottom; the prompt is then pulled back to the last row to stay
    // visible.
    row = std::min(row, screen_last_row);
    say(PRESS_ANY_KEY);
    return await_upper_key();
}

int Page::ask_int(std::string_view prompt, int digits, int minimum, int maximum) {
    make_room();
    int answer = minimum;
    // A help key ends the entry without an answer, so the row is wiped and the prompt written
    // again.
    do {
        clear_rows(row, row);
        text_at_cell(column, row, prompt);
        // One column is left free: a prompt of 20 characters at column 2 has its field at 23.
        answer = enter_int(column + static_cast<int>(prompt.size()) + 1, row, digits, minimum, maximum);
    } while (is_help_key(nvr_inkey) && !kill_all_flag);
    ++row;
    return answer;
}

int Page::ask_either(std::string_view prompt, int first, int second) {
    // Takes back the step that ask_int made. A stop gives `first`.
    for (;; --row) {
        const int answer = ask_int(prompt, 2, 0, 99);
        if (answer == second)
            return second;
        if (answer == first || kill_all_flag)
            return first;
    }
}

std::optional<char> Page::ask_key(std::string_view prompt, std::string_view keys, int help,
                                  std::string_view help_hint) {
    make_room();
    say(prompt);
    if (help != NO_HELP)
        say(help_hint);
    while (!kill_all_flag) {
        const int key = await_upper_key();
        if (help != NO_HELP && is_help_key(key)) {
            help_message(help);
            // The help has wiped the screen, so the caller has to write its text again from the
            // top.
            row = 0;
            break;
        }
        // Codes from KEY_UP on are left out before the cast, which could turn them into an
        // ordinary character.
        if (key > 0 && key < KEY_UP && keys.find(static_cast<char>(key)) != keys.npos)
            return static_cast<char>(key);
    }
    return std::nullopt;
}

bool Page::ask_yes_no(std::string_view prompt, int help, std::string_view help_hint) {
    std::optional<char> answer;
    while (!answer && !kill_all_flag)
        answer = ask_key(prompt, "YN", help, help_hint);
    // An empty answer compares unequal, so a stop counts as no.
    return answer == 'Y';
}

} // namespace nivora
