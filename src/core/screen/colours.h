/*
 * Names the palette entries that drawing code uses and gives access to their red, green and blue
 * parts.
 */
#pragma once

#include <cstdint>

namespace nivora {

/// An index into the palette.
using Colour = int;

inline constexpr Colour BLACK = 0;
inline constexpr Colour BLUE = 1;
inline constexpr Colour GREEN = 2;
inline constexpr Colour CYAN = 3;
inline constexpr Colour RED = 4;
inline constexpr Colour MAGENTA = 5;
inline constexpr Colour BROWN = 6;
inline constexpr Colour GREY = 7; ///< ordinary text and frames
inline constexpr Colour DARK_GREY = 8;
inline constexpr Colour LIGHT_BLUE = 9;
inline constexpr Colour LIGHT_GREEN = 10;
inline constexpr Colour LIGHT_CYAN = 11;
inline constexpr Colour LIGHT_RED = 12;
inline constexpr Colour LIGHT_MAGENTA = 13;
inline constexpr Colour YELLOW = 14;
inline constexpr Colour WHITE = 15;
// From here on the numbers pick out single entries of the table in colours.cpp, 22 being {20, 20,
// 20}, so an entry that moves there needs its constant changed here.
inline constexpr Colour DARK_GREEN = 16;
inline constexpr Colour DIM_GREY = 22;
inline constexpr Colour DARK_OLIVE = 31;
inline constexpr Colour PALE_GREEN = 32;
inline constexpr Colour NIGHT_BLUE = 33;
inline constexpr Colour DARK_BLUE = 34;
inline constexpr Colour DARK_RED = 35;
inline constexpr Colour OLIVE = 56;
inline constexpr Colour DARK_CYAN = 57;
inline constexpr Colour PINK = 58;

/// Components from 0 to 63.
struct Rgb6 {
    std::uint8_t red, green, blue;
};

// Only the low eight bits count, so 263 gives the same entry as 7.
Rgb6 nvr_get_palette(Colour colour);

} // namespace nivora
