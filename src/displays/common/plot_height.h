#pragma once

#include "core/base/saturate.h"

#include <cmath>
#include <span>
#include <string>

// Levels become rows and texts only through these, so that silence, 0/0 and overflow are all harmless.
namespace nivora {

/// The height in pixels of `power` above the row that stands for 1. It is always finite, so that heights can
/// be interpolated: anything below 1e-6, zero and NaN included, counts as height 0.
inline float plot_height(double power, double pixels_per_10db) {
    constexpr double FAINTEST = 1e-6;
    constexpr double FAR_OFF_SCREEN = 1e6;
    if (!(power > FAINTEST))
        return 0;
    return static_cast<float>(
        std::fmin(std::fmax(std::log10(power) * pixels_per_10db, -FAR_OFF_SCREEN), FAR_OFF_SCREEN));
}

/// plot_height of many powers, by a vector kernel: a spectrum needs one for each column, and the logarithms
/// of the mathematics library are slow beside it.
void plot_heights(std::span<const float> powers, double pixels_per_10db, std::span<float> heights);

/// The row `height` whole pixels above `bottom`, within top..bottom. NaN gives `bottom`.
constexpr int plot_row(double height, int top, int bottom) {
    return bottom - clamp_to_int(height, 0, bottom > top ? bottom - top : 0);
}

/// 10 log10(power) with `decimals`, cut or padded to `width` characters; dashes if there is no such number.
std::string db_text(double power, int decimals, int width);

} // namespace nivora
