/*
 * Turns a frequency or a gain request into the bytes of HID reports, without touching the device.
 * For gain, the request is first limited to the range of the amplifier type, then split between
 * the amplifier's code and the step behind it, and the two go out as a pair of reports.
 */
#include "hardware/afedri_usb/afedri_usb_reports.h"

#include "core/base/little_endian.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int MIN_DB = -10;
constexpr int MAX_VGA_DB = 35;

constexpr std::uint8_t REPORT_SETTING = 2;
constexpr std::uint8_t REPORT_FREQUENCY = 3;
constexpr std::uint8_t SETTING_GAIN_STEP = 2;
constexpr std::uint8_t SETTING_VGA = 8;

AfedriUsbGain gain_setting(int gain_db, int step_db, int gain_step) {
    // Multiplying before dividing keeps the thirds until the end: 0 dB gives 80 / 3 = 26, and 35
    // dB gives 120.
    const int vga_code = (std::min(gain_db, MAX_VGA_DB) - MIN_DB) * 8 / 3;
    return {gain_db,
            step_db,
            {{{REPORT_SETTING, SETTING_VGA, static_cast<std::uint8_t>(vga_code)},
              {REPORT_SETTING, SETTING_GAIN_STEP, static_cast<std::uint8_t>(gain_step)}}}};
}

} // namespace

AfedriUsbReport afedriusb_frequency_report(std::uint32_t hz) {
    AfedriUsbReport report{REPORT_FREQUENCY};
    // The frequency fills bytes 1 to 4, so the last two stay 0 and a five-byte report still
    // carries all of it.
    put_le<std::uint32_t>(report, 1, hz);
    return report;
}

std::optional<AfedriUsbGain> afedriusb_gain(int vga_type, int gain_db) {
    if (vga_type == VGA_AD8330) {
        gain_db = std::clamp(gain_db, MIN_DB, 41);
        return gain_setting(gain_db, 1, 1 + std::max(0, gain_db - MAX_VGA_DB));
    }
    if (vga_type == VGA_AD8369) {
        constexpr std::array steps{1, 3, 4, 6, 7};
        // Rounds down to a multiple of 3 dB above -10, so 21 becomes 20. The top, 47, is 12 dB
        // above the amplifier's limit and selects the last of the five steps.
        gain_db = MIN_DB + (std::clamp(gain_db, MIN_DB, 47) - MIN_DB) / 3 * 3;
        return gain_setting(gain_db, 3, steps[std::max(0, gain_db - MAX_VGA_DB) / 3]);
    }
    return {};
}

} // namespace nivora
