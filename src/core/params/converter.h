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

/// How the converter relates the two frequencies: dial = offset + sign x hardware.
struct Conversion {
    double offset_mhz = 0;
    int sign = 1;
};

inline Conversion converter_conversion() {
    constexpr int IN_USE = 1;
    constexpr int UP_CONVERTER = 2;
    constexpr int KEEPS_DIRECTION = 4;
    if ((ui.converter_mode & IN_USE) == 0)
        return {};
    if ((ui.converter_mode & KEEPS_DIRECTION) == 0)
        return {converter_lo_mhz, -1};
    return {(ui.converter_mode & UP_CONVERTER) != 0 ? -converter_lo_mhz : converter_lo_mhz, 1};
}

/// The frequency at the antenna that reaches the receiver as `hardware_mhz`.
inline double dial_mhz(double hardware_mhz) {
    const Conversion conversion = converter_conversion();
    return conversion.offset_mhz + conversion.sign * hardware_mhz;
}

inline double hardware_mhz(double dial_mhz) {
    const Conversion conversion = converter_conversion();
    return conversion.sign * (dial_mhz - conversion.offset_mhz);
}

} // namespace nivora
