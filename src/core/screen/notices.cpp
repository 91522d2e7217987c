#include "core/screen/notices.h"

#include "core/base/format.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"

#include <algorithm>

namespace nivora {

void file_create_error(const std::string& path, int row) {
    flush_keys();
    text_at_cell(0, row, "Could not create file!!");
    text_at_cell(0, row + 1, path);
    text_at_cell(0, row + 2, "Make sure directory exists and that the filename is not");
    text_at_cell(0, row + 3, "a diredctory name.");
    text_at_cell(0, row + 4, PRESS_ANY_KEY);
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
