/*
 * Draws mouse buttons as a one-pixel frame with a label inside; a button that starts off the
 * screen is skipped.
 */
#include "core/screen/button.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"

namespace nivora {

namespace {

// x2 is left out on purpose of the test: draw_outline pulls a right edge beyond the screen back to
// the last pixel.
bool is_on_screen(const Button& button) {
    return button.x1 >= 0 && button.x1 < screen_width && button.y1 >= 0 && button.y2 < screen_height;
}

} // namespace

void draw_outline(const Button& button, Colour colour) {
    if (!is_on_screen(button))
        return;
    const int right = button.x2 < screen_width ? button.x2 : screen_last_xpixel;
    const int height = button.y2 - button.y1 + 1;
    nvr_hline(button.x1, button.y1, right, colour);
    nvr_hline(button.x1, button.y2, right, colour);
    nvr_fill_box(button.x1, button.y1, 1, height, colour);
    nvr_fill_box(right, button.y1, 1, height, colour);
}

void show_button(const Button& button, std::string_view label, Colour button_colour) {
    if (!is_on_screen(button))
        return;
    draw_outline(button, button_colour);
    text_at_pixel(button.x1 + 3, button.y1 + 2, label);
}

Button make_button(int x, int y, char letter) {
    const int half_width = text_width / 2;
    const int half_height = text_height / 2;
    // With an 8 by 16 text cell, (100, 50) gives x 94 to 106 and y 41 to 58. The letter's cell
    // starts at (97, 43) and reaches row 58, so the outline is drawn after it.
    const Button button{x - half_width - 2, x + half_width + 2, y - half_height - 1, y + half_height};
    text_at_pixel(x - half_width + 1, button.y1 + 2, {&letter, 1});
    draw_outline(button, GREY);
    return button;
}

} // namespace nivora
