/*
 * Turns text into pixels with the one installed font. A cell position is converted to pixels by
 * text_at_cell, text_at_pixel checks the place of each character, and draw_glyph paints without
 * checks of its own. The font and the pixels are used under screen_lock, which must be recursive
 * because text_at_cell holds it while it calls text_at_pixel. The colour belongs to the thread and
 * needs no lock.
 */
#include "core/screen/text.h"

#include "core/base/format.h"
#include "core/base/shared.h"
#include "core/screen/glyphs.h"
#include "core/screen/screen_bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace nivora {

namespace {

GlyphSet font;
thread_local Colour text_colour = GREY;

/// An arrow in the glyph's upper left square, or a little lower; it points along (dx, dy).
void draw_arrow(GlyphSet& set, char code, int dx, int dy) {
    // A glyph of 8 by 14 gives reach 3, centre_y 6 and shaft 0. The up arrow is then 1 pixel wide
    // at the tip, 7 at the centre row and 1 along the shaft.
    const int reach = (std::min(set.width, set.height) - 1) / 2;
    const int centre_y = (set.height - 1) / 2;
    const int shaft = reach / 4;
    std::fill_n(set.glyph(code), set.width * set.height, 0);
    for (int y = -reach; y <= reach; ++y)
        for (int x = -reach; x <= reach; ++x) {
            const int ahead = x * dx + y * dy;
            const int aside = std::abs(x * dy + y * dx);
            set.glyph(code)[(centre_y + y) * set.width + reach + x] =
                aside <= (ahead >= 0 ? reach - ahead : shaft);
        }
}

void draw_glyph(int x, int y, char code) {
    const std::uint8_t* ink = font.glyph(code);
    // Ink is 0 or 1, so the product is the text colour or 0, the black ground.
    for (int row = 0; row < font.height; ++row, ink += font.width)
        std::transform(ink, ink + font.width, pixels_for_writing(x, y + row, font.width),
                       [colour = text_colour](std::uint8_t inked) { return inked * colour; });
}

} // namespace

void install_font(GlyphSet glyphs, int column_gap, int line_gap) {
    // The extra glyphs are drawn into the caller's set before the lock is taken, so other threads
    // wait only for the move.
    std::fill_n(glyphs.glyph(GLYPH_BLOCK), glyphs.width * glyphs.height, 1);
    draw_arrow(glyphs, GLYPH_UP, 0, -1);
    draw_arrow(glyphs, GLYPH_DOWN, 0, 1);
    draw_arrow(glyphs, GLYPH_RIGHT, 1, 0);
    draw_arrow(glyphs, GLYPH_LEFT, -1, 0);

    const std::lock_guard lock(screen_lock);
    font = std::move(glyphs);
    text_width = font.width + column_gap;
    text_height = font.height + line_gap;
    // A screen of 768 with rows of 16 gives last row 46. The pixel taken off the height leaves
    // room for the one by which text_at_cell may lower its text.
    screen_last_row = (screen_height - 1) / text_height - 1;
    screen_last_col = screen_width / text_width - 1;
    text_colour = GREY;
}

void set_text_colour(Colour colour) {
    text_colour = colour & 0xFF;
}

Colour current_text_colour() {
    return text_colour;
}

void text_at_pixel(int x, int y, std::string_view text) {
    const std::lock_guard lock(screen_lock);
    // Before install_font there are no glyphs, and nothing is drawn.
    if (font.ink.empty())
        return;
    for (const char code : text) {
        // Tested for each character, so those before the one that does not fit stay on the screen.
        if (x < 0 || y < 0 || y >= screen_height - font.height || x > screen_width - text_width) {
            std::fprintf(stderr, "\nTrying to write text outside screen.\nText=[%s] x=%d y=%d",
                         std::string(text).c_str(), x, y);
            return;
        }
        draw_glyph(x, y, code);
        x += text_width;
    }
}

void text_at_pixel(int x, int y, std::string_view text, Colour colour) {
    const TextColour in(colour);
    text_at_pixel(x, y, text);
}

void text_at_cell(int column, int row, std::string_view text) {
    const std::lock_guard lock(screen_lock);
    if (column < 0 || row < 0 || column > screen_last_col || row > screen_last_row)
        return;
    // With last column 79, text from column 75 has room for 5 characters.
    const std::size_t room = screen_last_col + 1 - column;
    text_at_pixel(column * text_width, row * text_height + (text.size() <= room ? 1 : 0),
                  text.substr(0, room));
}

void text_at_cell(int column, int row, std::string_view text, Colour colour) {
    const TextColour in(colour);
    text_at_cell(column, row, text);
}

void clear_rows(int row_a, int row_b) {
    // The rows may come in either order, and are held within the screen.
    const int first = std::clamp(std::min(row_a, row_b), 0, screen_last_row);
    const int last = std::clamp(std::max(row_a, row_b), 0, screen_last_row);
    nvr_fill_box(0, first * text_height, screen_width - 1, (last - first + 1) * text_height, BLACK);
}

void debug_tick3(std::string_view text) {
    static Shared<unsigned> calls;
    // All callers share the count, which runs from 0 to 999 and starts again.
    text_at_cell(25, 0, format("%s%3d", std::string(text).c_str(), static_cast<int>((++calls - 1) % 1000)));
    nvr_refresh_screen();
}

} // namespace nivora
