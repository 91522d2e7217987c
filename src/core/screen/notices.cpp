/*
 * Draws messages over whatever the screen shows, most of which then wait for a key. The two that
 * report a failed save call flush_keys before they draw, so that a key typed earlier does not
 * dismiss them. show_refusal wraps the text and gives back the next row, where show_refusal_screen
 * puts its prompt. The last two change the caller's row, so that its listing can go on.
 */
#include "core/screen/notices.h"

#include "core/base/format.h"
#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"

#include <cerrno>

#include <algorithm>

namespace nivora {

void file_create_error(const std::string& path, int row, int error) {
    flush_keys();
    text_at_cell(0, row, "Could not create file!!");
    text_at_cell(0, row + 1, path);
    if (error == EBUSY) {
        text_at_cell(0, row + 2, "It is being played or recorded, and is left as it is.");
        text_at_cell(0, row + 3, "Choose another name, or stop that first.");
    } else if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
        text_at_cell(
            0, row + 2,
            format("%s: the disk is full. The old file, if any, is unchanged.", error_text(error).c_str()));
        text_at_cell(0, row + 3, "Make room on the disk and try again.");
    } else {
        // Without an error number the advice is one sentence that runs over both rows.
        if (error != 0)
            text_at_cell(0, row + 2,
                         format("%s. The old file, if any, is unchanged.", error_text(error).c_str()));
        else
            text_at_cell(0, row + 2, "Make sure directory exists and that the filename is not");
        text_at_cell(0, row + 3,
                     error != 0 ? "Make sure you may write it and its directory." : "a directory name.");
    }
    text_at_cell(0, row + 4, PRESS_ANY_KEY);
    await_key();
}

int show_refusal(int row, std::string_view refusal) {
    constexpr int COLUMN = 1;
    // The floor of 8 also keeps the loop going forward: a width of 0 would take nothing off the
    // text.
    const std::size_t width = std::max(screen_last_col - COLUMN + 1, 8);
    for (; !refusal.empty(); ++row) {
        // A line too long for the screen goes on in the next row, broken at a blank where it has one.
        std::size_t end = std::min(refusal.find('\n'), refusal.size());
        std::size_t next = end + 1;
        if (end > width) {
            // One character more than fits is searched, so that a blank just after a full row
            // counts. With width 8, "receiver is off" gives "receiver" and goes on at "is off". A
            // blank at 0 is passed over, as it would give an empty row.
            const std::size_t blank = refusal.substr(0, width + 1).rfind(' ');
            end = blank != std::string_view::npos && blank > 0 ? blank : width;
            next = blank != std::string_view::npos && blank > 0 ? blank + 1 : width;
        }
        text_at_cell(COLUMN, std::min(row, screen_last_row), refusal.substr(0, end), LIGHT_RED);
        // After the last line `next` is one past the end, and remove_prefix must not go beyond the
        // size.
        refusal.remove_prefix(std::min(next, refusal.size()));
    }
    return row;
}

void show_refusal_screen(std::string_view refusal) {
    flush_keys();
    nvr_clear_screen();
    text_at_cell(1, show_refusal(2, refusal) + 1, PRESS_ANY_KEY);
    await_key();
}

void show_screen_too_small(int& row) {
    text_at_cell(0, std::min(row, screen_last_row),
                 format("Screen height too small. Take notes, then %s", PRESS_ANY_KEY), LIGHT_RED);
    await_cmd_key();
    row = 0;
    nvr_clear_screen();
}

void show_screen_too_low(int& row) {
    if (row < screen_last_row)
        return;
    row = screen_last_row - 1;
    clear_rows(row, screen_last_row);
    text_at_cell(2, screen_last_row, "SCREEN TOO LOW FOR SELECTED FONT SIZE", LIGHT_RED);
}

} // namespace nivora
