#pragma once

#include "core/params/window_rect.h"
#include "core/screen/colours.h"

#include <string_view>
#include <vector>

// Texts that are written on the bare screen before the windows are made, such as the warnings of missing
// corrections. A window covers such a text wholly: where it lies over part of a line, the rest of that line
// is blanked too, so that no piece of it is left beside the window.
namespace nivora {

/// Writes `text` at a text cell and remembers it, with the help entry that explains it, until the screen is
/// cleared.
void background_text(int column, int row, std::string_view text, Colour colour, int help);

/// A read-out on the bare screen that windows keep off, such as the load line: F1 on it shows `help`. It
/// takes the place of the last area with that help, until the screen is cleared.
void background_help_area(const WindowRect& box, int help);

/// The pixel boxes of the remembered texts that `rect` touches. They are forgotten.
std::vector<WindowRect> take_background_texts(const WindowRect& rect);

/// The help of a remembered text at that pixel, or NO_HELP.
int background_help_at(int x, int y);

} // namespace nivora
