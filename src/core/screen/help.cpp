/*
 * Shows help pages and error texts, both read from the info files through `info_entry`.
 * `mouse_help_mode` picks the entry under the pointer, or outlines everything that can be pointed
 * at when there is none. Errors go to the screen and also to the console, where they outlast the
 * window. At the end of the program `show_end_screen` prints and shows the error, then waits for a
 * key or for `dismiss_end_screen`.
 */
#include "core/screen/help.h"

#include "core/base/format.h"
#include "core/memory/shortage.h"
#include "core/platform/clock.h"
#include "core/screen/background_texts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/info_file.h"
#include "core/screen/keyboard.h"
#include "core/screen/saved_screen.h"
#include "core/screen/screen_bitmap.h"
#include "core/screen/text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace nivora {

namespace {

constexpr double OUTLINE_PHASE_SECONDS = 0.4;

// Nothing here clears it again, so a dismissal that comes before the end screen also counts.
Shared<bool> end_screen_dismissed;

void show_info_entry(int& row, InfoFile file, int number) {
    for (const std::string& line : info_entry(file, number))
        text_at_cell(0, row++, line);
    nvr_refresh_screen();
}

/// Shows the entry alone on the screen and gives the row below it.
int show_help_page(int number) {
    int row = 0;
    nvr_clear_screen();
    show_help_entry(row, number);
    return row;
}

/// Green but for one edge, which is red; it runs round the box as the phase goes from 0 to 3.
void outline_box(const Button& box, int phase) {
    // An upright line that leaves the image is a fatal error, so a box reaching past these sides
    // is left out whole.
    if (!box.exists() || box.x2 >= screen_width || box.y1 < 0 || box.y2 >= screen_height)
        return;
    // Each edge is a box without thickness. They are listed as top, left, bottom, right, so the
    // red one runs anticlockwise.
    const Button edges[] = {{box.x1, box.x2, box.y1, box.y1},
                            {box.x1, box.x1, box.y1, box.y2},
                            {box.x1, box.x2, box.y2, box.y2},
                            {box.x2, box.x2, box.y1, box.y2}};
    draw_outline(box, LIGHT_GREEN);
    draw_outline(edges[phase], LIGHT_RED);
}

void outline_until_key() {
    for (int phase = 0; !this_thread_must_stop() && poll_key() == KEY_NONE; phase = (phase + 1) % 4) {
        for (const GraphWindow* window : screen_windows()) {
            const WindowRect& rect = window->rect();
            outline_box({rect.xleft, rect.xright, rect.ytop, rect.ybottom}, phase);
            for (const Button& area : window->outlined_areas())
                outline_box(area, phase);
        }
        nvr_refresh_screen();
        // The wait paces the animation at 0.4 seconds a phase, so the red edge goes round in about
        // 1.6 seconds, while a key can still cut the wait short.
        nvr_await_event(EV_KEYBOARD, OUTLINE_PHASE_SECONDS);
    }
    normalize_key();
}

/// On the console, where a run that has ended by itself leaves its reason.
void print_error_text(const char* heading, int code, const std::vector<std::string>& lines) {
    std::fprintf(stderr, "\n%s: %d", heading, code);
    for (const std::string& line : lines)
        std::fprintf(stderr, "\n%s", line.c_str());
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

} // namespace

void show_help_entry(int& row, int number) {
    show_info_entry(row, HELP_FILE, number);
}

void help_message(int number) {
    if (number < 0)
        return;
    set_text_colour(WHITE);
    bool show_commands = true;
    if (number != HELP_KEYBOARD_COMMANDS) {
        const int row = show_help_page(number);
        // After a long entry the prompt is held on the last row, over the text if need be: with 24
        // as the last row and an entry ending at 24, it goes to 24 rather than 26.
        text_at_cell(0, std::min(row + 2, screen_last_row),
                     "Press F1 or ! for KEYBOARD COMMANDS. Any other key to exit help.");
        show_commands = is_help_key(await_cmd_key());
    }
    if (show_commands) {
        const int row = show_help_page(HELP_KEYBOARD_COMMANDS);
        text_at_cell(0, std::min(row + 1, screen_last_row), "Any key to exit help.");
        await_cmd_key();
    }
    // The key that closed the help must not remain as the current key. The screen is left blank,
    // so the caller has to bring back what was there.
    nvr_inkey = KEY_NONE;
    set_text_colour(GREY);
    nvr_clear_screen();
}

void mouse_help_mode() {
    if (mouse_busy())
        return;
    const SavedScreen saved;
    const GraphWindow* window = window_at(mouse_x, mouse_y);
    // A window hides the background's help even where it has none of its own. A negative number
    // means no help at this point and leads to the outlines.
    const int help = window ? window->help_at(mouse_x, mouse_y) : background_help_at(mouse_x, mouse_y);
    if (help >= 0)
        help_message(help);
    else
        outline_until_key();
}

void show_internal_error(bool with_escape_hint) {
    remove_overlay();
    nvr_clear_screen();
    if (nvrerr_code == 0) {
        text_at_cell(3, 3, "Closing.");
    } else {
        const TextColour bright(WHITE);
        int row = 2;
        text_at_cell(0, row++, format("INTERNAL ERROR: %d", nvrerr_code.load()));
        show_info_entry(row, ERRORS_FILE, nvrerr_code);
        if (const std::string shortage = shortage_note(); !shortage.empty())
            text_at_cell(0, row++, shortage);
        if (with_escape_hint) {
            text_at_cell(15, row + 1, "Escape by clicking with the mouse mouse on the X in the title bar");
            text_at_cell(15, row + 2, "or with ESC from keyboard.");
        }
    }
    // `show_info_entry` has refreshed already, but the shortage and the escape hint are written
    // after it.
    nvr_refresh_screen();
}

void show_error_text(int row, int code) {
    std::vector<std::string> lines = info_entry(ERRORS_FILE, code);
    if (const std::string shortage = take_shortage(); !shortage.empty())
        lines.push_back(shortage);
    print_error_text("ERROR", code, lines);
    // The console has had the line with its marker; the screen shows it without. For code 12,
    // "[12]  Full" has a marker of 4 characters and text from position 6, so "Full" remains. If
    // only spaces follow, the whole line goes.
    if (const std::string marker = format("[%d]", code); lines[0].starts_with(marker))
        lines[0].erase(0, lines[0].find_first_not_of(' ', marker.size()));
    for (const std::string& line : lines)
        text_at_cell(0, row++, line);
    text_at_cell(0, row + 1, PRESS_ANY_KEY);
    nvr_refresh_screen();
    await_key();
    nvr_clear_screen();
}

void print_internal_error() {
    static std::atomic_flag printed;
    // Only the first call prints, from whichever thread it comes, so the reason appears once in a
    // run.
    if (printed.test_and_set())
        return;
    // Read once, so that the heading and the text belong to the same error even if the code
    // changes meanwhile.
    const int code = nvrerr_code;
    std::vector<std::string> lines = info_entry(ERRORS_FILE, code);
    if (const std::string shortage = shortage_note(); !shortage.empty())
        lines.push_back(shortage);
    print_error_text("INTERNAL ERROR", code, lines);
}

void show_end_screen() {
    while (take_stored_key() != KEY_NONE) { // typed ahead, before there was anything to read
    }
    // While the end screen waits for a key, whoever looks at the console learns why the program ends.
    if (nvrerr_code != 0)
        print_internal_error();
    show_internal_error();
    // Without an error there is no wait, and "Closing." just stays until the program goes on.
    while (nvrerr_code != 0 && !end_screen_dismissed && take_stored_key() == KEY_NONE)
        nvr_sleep(20000);
}

void dismiss_end_screen() {
    end_screen_dismissed = true;
}

} // namespace nivora
