#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nivora {

/// 256 glyphs of one size, each row after row, a byte a pixel: 1 for ink and 0 for ground.
struct GlyphSet {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink;

    std::uint8_t* glyph(unsigned char code) { return &ink[code * width * height]; }
};

struct FontChoice {
    std::string face;
    int pixel_size;
    bool bold;
    bool italic;
};

/// The installed fixed-pitch font families, sorted.
std::vector<std::string> fixed_pitch_faces();

/// Latin-1 in the nearest installed fixed-pitch font; nothing when there is none.
std::optional<GlyphSet> render_system_font(const FontChoice& choice);

} // namespace nivora
