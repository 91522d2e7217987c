#pragma once

#include "core/screen/colours.h"

#include <string_view>

namespace nivora {

// The text cell of the current font in pixels, and the last cell that may be written. Changed only in menus.
inline int text_width = 8;
inline int text_height = 14;
inline int screen_last_row = 0;
inline int screen_last_col = 0;

// Characters that every font has beside the printable ones.
inline constexpr char GLYPH_BLOCK = 1;
inline constexpr char GLYPH_UP = 24;
inline constexpr char GLYPH_DOWN = 25;
inline constexpr char GLYPH_RIGHT = 26;
inline constexpr char GLYPH_LEFT = 27;

inline constexpr const char* PRESS_ANY_KEY = "Press any key";

/// Each thread has its own text colour, GREY at first.
void set_text_colour(Colour colour);
Colour current_text_colour();

/// Sets the text colour for a scope.
class [[nodiscard]] TextColour {
public:
    explicit TextColour(Colour colour) { set_text_colour(colour); }
    ~TextColour() { set_text_colour(before_); }
    TextColour(const TextColour&) = delete;
    TextColour& operator=(const TextColour&) = delete;

private:
    Colour before_ = current_text_colour();
};

// Text has a black ground. It is in the thread's text colour unless one is given.
void text_at_pixel(int x, int y, std::string_view text);
void text_at_pixel(int x, int y, std::string_view text, Colour colour);
/// Cut at the right edge; nothing is drawn outside rows 0 to `screen_last_row`.
void text_at_cell(int column, int row, std::string_view text);
void text_at_cell(int column, int row, std::string_view text, Colour colour);

/// Blanks the text rows from one to the other, both included.
void clear_rows(int row_a, int row_b);

/// Writes `text` and a running count in the top row.
void debug_tick3(std::string_view text);

} // namespace nivora
