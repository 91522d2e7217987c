/*
 * Keeps par_si570 and turns its whole numbers into oscillator frequencies and a serial number to
 * compare. Reading and writing go through one table of labels and fields, so the two can't drift
 * apart. Scaling is done on use, not in the file.
 */
#include "hardware/si570/si570_parms.h"

#include "core/params/par_file.h"

#include <cstdio>
#include <cstring>

namespace nivora {
namespace {

constexpr const char* PAR_SI570 = "par_si570";
// The four integers hold 16 bytes; the last stays 0.
constexpr std::size_t SERIAL_CHARACTERS = 15;

// The table points into `parameters`, which must outlive it.
std::vector<Parameter> file_lines(Si570Parameters& parameters) {
    // Bound by position: a member added or moved in the struct must be followed here.
    auto& [version, rx, tx] = parameters;
    return {
        {"Libusb version", &version},
        {"SI570 RX firmware", &rx.firmware},
        {"RX USB index", &rx.usb_index},
        {"Min RX freq", &rx.min_khz},
        {"Max RX freq", &rx.max_khz},
        {"RX LO multiplier", &rx.lo_multiplier},
        {"RX LO freq offset", &rx.lo_offset_khz},
        {"RX passband direction", &rx.passband_direction},
        {"RX freq adjust ppm", &rx.crystal_ppb},
        {"RX serial id 1", &rx.serial_id[0]},
        {"RX serial id 2", &rx.serial_id[1]},
        {"RX serial id 3", &rx.serial_id[2]},
        {"RX serial id 4", &rx.serial_id[3]},
        {"SI570 TX firmware", &tx.firmware},
        {"TX USB index", &tx.usb_index},
        {"Min TX freq", &tx.min_khz},
        {"Max TX freq", &tx.max_khz},
        {"TX LO multiplier", &tx.lo_multiplier},
        {"TX LO freq offset", &tx.lo_offset_khz},
        {"TX passband direction", &tx.passband_direction},
        {"TX freq adjust ppm", &tx.crystal_ppb},
        {"TX serial id 1", &tx.serial_id[0]},
        {"TX serial id 2", &tx.serial_id[1]},
        {"TX serial id 3", &tx.serial_id[2]},
        {"TX serial id 4", &tx.serial_id[3]},
    };
}

} // namespace

void Si570Parameters::restore_defaults() {
    // A negative version makes the next setup ask for the library.
    libusb_version = -1;
    rx.usb_index = 0;
    rx.min_khz = 1800;
    rx.max_khz = 29700;
    rx.lo_multiplier = 4000;
    rx.lo_offset_khz = 0;
    rx.passband_direction = 1;
}

double Si570Parameters::receive_lo(double center_mhz) const {
    return transmit_lo((1 - 1e-9 * rx.crystal_ppb) * center_mhz);
}

// The offset comes off before the multiplication: 7.05 MHz with 10 kHz and a factor of 4 gives
// 28.16 MHz.
double Si570Parameters::transmit_lo(double mhz) const {
    return (mhz - 0.001 * rx.lo_offset_khz) * si570_lo_factor();
}

// The extra zero at the end closes the text even when all 15 characters are used.
std::string Si570Parameters::si570_fixed_serial() const {
    std::array<char, SERIAL_CHARACTERS + 1> text{};
    std::memcpy(text.data(), rx.serial_id.data(), SERIAL_CHARACTERS);
    return text.data();
}

void Si570Parameters::fix_serial(const std::string& serial) {
    rx.usb_index = 1;
    // Cleared first, or a shorter serial number would keep the tail of the old one.
    rx.serial_id = {};
    std::memcpy(rx.serial_id.data(), serial.data(), std::min(serial.size(), SERIAL_CHARACTERS));
}

// Compares only as many characters as the file can hold, so a board with a longer serial number is
// still accepted.
bool Si570Parameters::accepts_serial(const std::string& serial) const {
    return rx.usb_index == 0 || serial.substr(0, SERIAL_CHARACTERS) == si570_fixed_serial();
}

Si570Parameters read_par_si570() {
    Si570Parameters parameters;
    if (!read_par_file(PAR_SI570, file_lines(parameters)))
        parameters.restore_defaults();
    return parameters;
}

// Takes a copy because the table needs fields it could write to. A failure is only printed; the
// caller is not told.
void write_par_si570(Si570Parameters parameters) {
    if (!write_par_file(PAR_SI570, file_lines(parameters)))
        std::fprintf(stderr, "si570: Could not write %s\n", PAR_SI570);
}

} // namespace nivora
