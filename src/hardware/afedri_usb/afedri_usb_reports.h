#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace nivora {

/// The first byte is the report number. Some firmware takes only the first five.
using AfedriUsbReport = std::array<std::uint8_t, 7>;

AfedriUsbReport afedriusb_frequency_report(std::uint32_t hz);

enum AfedriVgaType { VGA_AD8330, VGA_AD8369 };

/// Above 35 dB, the most that the amplifier gives, a step behind it adds the rest.
struct AfedriUsbGain {
    int gain_db; ///< what the request comes to
    int step_db;
    std::array<AfedriUsbReport, 2> reports;
};

/// Nothing for an unknown type.
std::optional<AfedriUsbGain> afedriusb_gain(int vga_type, int gain_db);

} // namespace nivora
