#pragma once

#include "core/screen/keyboard.h"
#include "core/screen/text.h"

namespace nivora {

/// Writes the question, waits for Y or N and shows the answer after the question. False, too, when the
/// program is ending.
inline bool ask_yes_no(int column, int row, std::string_view question) {
    text_at_cell(column, row, question);
    int key = KEY_NONE;
    do
        key = await_cmd_key();
    while (key != 'Y' && key != 'N' && key != KEY_NONE);
    if (key != KEY_NONE)
        text_at_cell(column + static_cast<int>(question.size()) + 1, row, key == 'Y' ? "Y" : "N");
    return key == 'Y';
}

} // namespace nivora
