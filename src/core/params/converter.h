#pragma once

#include "core/params/ui.h"

#include <cstdint>

// The frequency converter in front of the receiver. Set by menus and set-up screens.
namespace nivora {

inline double converter_lo_mhz = 0;

/// +1 or -1: how the local oscillator enters the conversion.
inline int converter_lo_sign = -1;

inline void converter_lo_from_ui() {
    constexpr int LO_SIGN_BIT = 4;
    converter_lo_mhz =
        static_cast<std::uint32_t>(ui.converter_mhz) + static_cast<std::uint32_t>(ui.converter_hz) * 1e-6;
    converter_lo_sign = (ui.converter_mode & LO_SIGN_BIT) != 0 ? 1 : -1;
}

} // namespace nivora
