#pragma once

#include "core/screen/keyboard.h"
#include "core/screen/text.h"

namespace nivora {

/// Writes the question and waits for Y or N. False, too, when the program is ending.
inline bool ask_yes_no(int column, int row, std::string_view question) {
    text_at_cell(column, row, question);
    int key = KEY_NONE;
    do
        key = await_cmd_key();
    while (key != 'Y' && key != 'N' && key != KEY_NONE);
    return key == 'Y';
}

} // namespace nivora
