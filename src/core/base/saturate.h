#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace nivora {

/// Converts towards zero. A value out of range gives the nearest limit, and NaN gives 0.
template <std::integral To = int, std::floating_point From>
constexpr To saturate(From value) {
    using Limits = std::numeric_limits<To>;
    if (value >= static_cast<From>(Limits::max()))
        return Limits::max();
    if (value > static_cast<From>(Limits::min()))
        return static_cast<To>(value);
    return value <= static_cast<From>(Limits::min()) ? Limits::min() : To{0};
}

template <std::integral To = int, std::integral From>
constexpr To saturate(From value) {
    using Limits = std::numeric_limits<To>;
    if (std::cmp_greater(value, Limits::max()))
        return Limits::max();
    return std::cmp_less(value, Limits::min()) ? Limits::min() : static_cast<To>(value);
}

/// As saturate, but to the nearest integer (ties to even).
template <std::integral To = int, std::floating_point From>
To saturate_round(From value) {
    return saturate<To>(std::rint(value));
}

/// Converts towards zero into low..high; NaN gives `low`.
constexpr int clamp_to_int(double value, int low, int high) {
    return value >= high ? high : value > low ? static_cast<int>(value) : low;
}

} // namespace nivora
