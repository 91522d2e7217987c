/*
 * Blacks out a button's ground before drawing it.
 */
#include "displays/common/text_button.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"

namespace nivora {

void show_text_button(const Button& button, std::string_view text) {
    // The box starts one pixel outside x1 and y1, so both must be at least 1.
    if (button.x1 < 1 || button.y1 < 1 || button.x2 >= screen_width || button.y2 >= screen_height)
        return;
    nvr_fill_box(button.x1 - 1, button.y1 - 1, button.x2 - button.x1 + 2, button.y2 - button.y1 + 2, BLACK);
    show_button(button, text);
}

} // namespace nivora
