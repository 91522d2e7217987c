/*
 * Asks fontconfig for the installed font file nearest to a choice of face, weight and slant, and
 * has FreeType render it into a set of one-bit glyphs that share one cell size. The two public
 * functions start from the same pattern, scalable and fixed-pitch, so the faces that are listed
 * are of the kind that is later asked for. Each call loads the font configuration afresh and
 * releases it at the end, so nothing is kept between calls.
 */
#include "core/platform/system_font.h"

#include "core/base/scope_exit.h"

#include <fontconfig/fontconfig.h>
#include <freetype/freetype.h>

#include <memory>
#include <set>

namespace nivora {

namespace {

template <class T, auto release>
using Owned = std::unique_ptr<T, decltype([](T* object) { release(object); })>;
using Config = Owned<FcConfig, FcConfigDestroy>;
using Pattern = Owned<FcPattern, FcPatternDestroy>;

// The value belongs to the pattern, so it is copied into the result while the pattern still
// exists. Index 0 takes the first value where a font has several, such as family names in
// different languages.
std::string text_property(const FcPattern* font, const char* property) {
    FcChar8* value = nullptr;
    return FcPatternGetString(font, property, 0, &value) == FcResultMatch ? reinterpret_cast<char*>(value)
                                                                          : "";
}

void add_family(const Pattern& pattern, const char* family) {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
}

Pattern scalable_fixed_pitch() {
    Pattern pattern(FcPatternCreate());
    FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    return pattern;
}

std::string nearest_font_file(const FontChoice& choice) {
    const Config config(FcInitLoadConfigAndFonts());
    const Pattern wanted = scalable_fixed_pitch();
    add_family(wanted, choice.face.c_str());
    // Families count in the order they are added, so this is the fallback for a face that is not
    // installed.
    add_family(wanted, "monospace");
    FcPatternAddInteger(wanted.get(), FC_WEIGHT, choice.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(wanted.get(), FC_SLANT, choice.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects both substitutions to have been made: first the rules of the
    // configuration, then the defaults for what is still unset.
    FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result;
    const Pattern found(FcFontMatch(config.get(), wanted.get(), &result));
    return found ? text_property(found.get(), FC_FILE) : "";
}

void copy_ink(const FT_GlyphSlotRec& rendered, int baseline, GlyphSet& set, unsigned char code) {
    const FT_Bitmap& bitmap = rendered.bitmap;
    for (int row = 0; row < static_cast<int>(bitmap.rows); ++row)
        for (int column = 0; column < static_cast<int>(bitmap.width); ++column) {
            // FreeType gives the bitmap's place relative to the pen: with baseline 12 and
            // bitmap_top 9, bitmap row 0 lands in cell row 3. Pixels outside the cell are cut off.
            // Column 10 is read from byte 1, shifted right by 5.
            const int x = rendered.bitmap_left + column;
            const int y = baseline - rendered.bitmap_top + row;
            if (x >= 0 && x < set.width && y >= 0 && y < set.height)
                set.glyph(code)[y * set.width + x] =
                    bitmap.buffer[row * bitmap.pitch + column / 8] >> (7 - column % 8) & 1;
        }
}

} // namespace

std::vector<std::string> fixed_pitch_faces() {
    const Config config(FcInitLoadConfigAndFonts());
    const Owned<FcObjectSet, FcObjectSetDestroy> properties(FcObjectSetBuild(FC_FAMILY, nullptr));
    const Owned<FcFontSet, FcFontSetDestroy> fonts(
        FcFontList(config.get(), scalable_fixed_pitch().get(), properties.get()));
    std::set<std::string> faces;
    for (int i = 0; fonts && i < fonts->nfont; ++i)
        faces.insert(text_property(fonts->fonts[i], FC_FAMILY));
    return {faces.begin(), faces.end()};
}

std::optional<GlyphSet> render_system_font(const FontChoice& choice) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return std::nullopt;
    // Closing the library also frees the faces opened from it, so `face` needs no release of its
    // own.
    const ScopeExit release([&] { FT_Done_FreeType(library); });

    constexpr int ONE_BIT = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;
    constexpr int UNITS_PER_PIXEL = 64;
    FT_Face face = nullptr;
    // The size must be set before a character is loaded. 'X' is loaded for its advance, which
    // serves as the cell width for all characters.
    if (FT_New_Face(library, nearest_font_file(choice).c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, choice.pixel_size) != 0 || FT_Load_Char(face, 'X', ONE_BIT) != 0)
        return std::nullopt;

    const int baseline = static_cast<int>(face->size->metrics.ascender / UNITS_PER_PIXEL);
    GlyphSet set;
    set.width = static_cast<int>(face->glyph->advance.x / UNITS_PER_PIXEL);
    // The descender is negative, so subtracting it adds rows. Ascender 832 and descender -192 give
    // baseline 13 and height 13 + 3 - 1 = 15; the row taken off is at the top, hence `baseline -
    // 1` below.
    set.height = baseline - static_cast<int>(face->size->metrics.descender / UNITS_PER_PIXEL) - 1;
    if (set.width < 1 || set.height < 1)
        return std::nullopt;
    // The new bytes are zero, so characters that are skipped or fail to load stay blank.
    set.ink.resize(256 * set.width * set.height);
    for (int code = '!'; code < 256; ++code)
        if (FT_Get_Char_Index(face, code) != 0 && FT_Load_Char(face, code, ONE_BIT) == 0)
            copy_ink(*face->glyph, baseline - 1, set, code);
    return set;
}

} // namespace nivora
