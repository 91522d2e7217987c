#pragma once

#include <array>
#include <string>

namespace nivora {

enum Si570Firmware { FIRMWARE_KT4WQX = 1, FIRMWARE_FIFI, FIRMWARE_WIDGET };

/// One direction of par_si570.
struct Si570Side {
    int firmware = 0;
    int usb_index = 0; ///< 0: the first board found; else the one with `serial_id`
    int min_khz = 0;
    int max_khz = 0;
    int lo_multiplier = 0; ///< thousandths
    int lo_offset_khz = 0;
    int passband_direction = 0;
    int crystal_ppb = 0; ///< the file calls it ppm
    std::array<int, 4> serial_id{};
};

struct Si570Parameters {
    int libusb_version = -1;
    Si570Side rx{.firmware = FIRMWARE_KT4WQX};
    Si570Side tx; ///< only its passband direction is used

    /// Leaves the firmware, the crystal error and the serial number alone.
    void restore_defaults();

    double si570_lo_factor() const { return 0.001 * rx.lo_multiplier; }
    /// Both in MHz. The crystal error is allowed for only in reception.
    double receive_lo(double center_mhz) const;
    double transmit_lo(double mhz) const;

    std::string si570_fixed_serial() const;
    void fix_serial(const std::string& serial);
    bool accepts_serial(const std::string& serial) const;
};

/// The defaults when the file is missing or faulty.
Si570Parameters read_par_si570();
void write_par_si570(Si570Parameters parameters);

} // namespace nivora
