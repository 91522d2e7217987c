#include "core/screen/colours.h"

#include <array>

namespace nivora {

namespace {

// clang-format off
constexpr std::array<Rgb6, 256> palette{{
    // 0: the sixteen text colours
    {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42}, {42, 0, 0}, {42, 0, 42}, {42, 21, 0}, {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    // 16: dark green, then a ramp of greys
    {0, 23, 0}, {5, 5, 5}, {8, 8, 8}, {11, 11, 11}, {14, 14, 14}, {17, 17, 17}, {20, 20, 20}, {24, 24, 24},
    {28, 28, 28}, {32, 32, 32}, {36, 36, 36}, {40, 40, 40}, {45, 45, 45}, {50, 50, 50}, {56, 56, 56},
    // 31: grounds and bars
    {26, 24, 8}, {32, 63, 32}, {0, 0, 18}, {0, 0, 23}, {23, 0, 0},
    // 36: the waterfall, from weak to strong
    {0, 0, 8}, {0, 0, 16}, {0, 0, 24}, {0, 10, 26}, {0, 15, 28}, {0, 22, 29}, {0, 28, 23},
    {0, 33, 20}, {0, 35, 5}, {10, 40, 0}, {30, 40, 0}, {37, 35, 0}, {48, 33, 0}, {50, 28, 0},
    {52, 22, 0}, {58, 15, 0}, {63, 10, 10}, {63, 20, 20}, {63, 31, 31}, {63, 43, 43},
    // 56: buttons and marks; the rest is black
    {34, 41, 14}, {0, 18, 18}, {63, 48, 48},
}};
// clang-format on

} // namespace

Rgb6 nvr_get_palette(Colour colour) {
    return palette[colour & 0xFF];
}

} // namespace nivora
