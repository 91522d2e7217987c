#pragma once

#include "hardware/usb/hidapi.h"

#include <cstdint>
#include <optional>

namespace nivora {

inline constexpr double FCD_MIN_MHZ = 0.15;
inline constexpr double FCD_MAX_MHZ = 2050;

/// A frequency on the dongle's grid, which grows coarser with the frequency.
struct FcdFrequency {
    FcdFrequency(double mhz, int ppb_correction);

    int nominal_hz;
    int correction_hz;
    int sent_hz;
};

/// The dongle's HID commands. It is opened for each one, so it may be plugged in at any time.
class FcdTuner {
public:
    enum Status { NOT_FOUND, BOOTLOADER, RUNNING };

    /// The commands that write; those that read are 40 higher.
    enum Setting { LNA = 110, MIXER_GAIN = 114, IF_GAIN = 117, BIAS_T = 126 };

    /// Shows the failure screen if the HID library is missing.
    FcdTuner() : hid_(load_library<Hidapi>()) {}

    /// Of the last exchange.
    Status fcd_status() const { return status_; }

    /// The frequency that the dongle says it has set.
    std::optional<std::uint32_t> set_frequency(int hz);

    /// False when the dongle does not echo the command.
    bool write_value_to_fcd(Setting setting, int value);
    std::optional<int> read_value_from_fcd(Setting setting);

private:
    /// The value in an answer that reports success.
    std::optional<std::uint32_t> exchange(const char* caller, int command, std::uint32_t value);

    std::unique_ptr<Hidapi> hid_;
    Status status_ = NOT_FOUND;
};

} // namespace nivora
