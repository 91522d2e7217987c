/*
 * Converts angles between degrees and radians: 180 degrees make pi.
 */
#pragma once

#include <numbers>

namespace nivora {

constexpr double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

constexpr double degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}

} // namespace nivora
