/*
 * Unpacks a built-in bitmap font into a byte a pixel, enlarged where asked, and installs it with
 * its gaps.
 */
#include "core/screen/fonts.h"

#include "core/screen/glyphs.h"

#include <span>

namespace nivora {

namespace {

#include "bitmap_fonts.inc"

struct BitmapFont {
    std::span<const std::uint8_t> table; ///< 256 glyphs, a byte a row, leftmost pixel in the top bit
    int magnification;
    int column_gap;
    int line_gap;
};

constexpr BitmapFont bitmap_fonts[] = {
    {font_8x8, 1, 0, 2}, {font_8x12, 1, 0, 2}, {font_8x13, 1, 1, 2},
    {font_8x8, 2, 0, 4}, {font_8x12, 2, 0, 2},
};

GlyphSet expand_font(const BitmapFont& font) {
    // A table of 3072 bytes gives 12 rows a glyph.
    const int rows = static_cast<int>(font.table.size() / 256);
    GlyphSet set{.width = 8 * font.magnification, .height = rows * font.magnification};
    // Rows are appended in table order, which is the layout GlyphSet::glyph expects. At
    // magnification 2 the row 0x80 becomes two ones and fourteen zeros, twice.
    for (const std::uint8_t row : font.table)
        for (int repeat = 0; repeat < font.magnification; ++repeat)
            for (int x = 0; x < set.width; ++x)
                set.ink.push_back(row >> (7 - x / font.magnification) & 1);
    return set;
}

} // namespace

void select_font_size(int scale) {
    // Any scale outside 1 to 5 takes the last font.
    const BitmapFont& font = bitmap_fonts[scale >= 1 && scale <= 5 ? scale - 1 : 4];
    install_font(expand_font(font), font.column_gap, font.line_gap);
}

} // namespace nivora
