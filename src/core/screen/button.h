#pragma once

#include "core/screen/colours.h"

#include <string_view>

namespace nivora {

/// A rectangle that answers to the mouse; edges inclusive. The default is no button.
struct Button {
    int x1 = -1;
    int x2 = -1;
    int y1 = -1;
    int y2 = -1;

    bool exists() const { return x1 >= 0; }
    bool contains(int x, int y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
};

/// Draws the outline, if it is on the screen.
void draw_outline(const Button& button, Colour colour);

/// Draws the outline in `button_colour` and the label, in the text colour, inside it.
void show_button(const Button& button, std::string_view label, Colour button_colour = GREY);

/// Draws a one-letter button centred at (x, y) and returns its rectangle.
Button make_button(int x, int y, char letter);

} // namespace nivora
