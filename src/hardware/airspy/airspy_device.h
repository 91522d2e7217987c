/*
 * Binds the functions of libairspy at run time and describes the parameters kept for the receiver.
 * Libairspy reads a unit's serial number in the same two-integer form that AirspyParms stores, so
 * a unit can be matched with the file. The parameters also hold indices into the rate list and the
 * bandwidth table, which makes the order of those lists part of the file's meaning.
 */
#pragma once

#include "hardware/airspy/airspy_units.h"
#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/driver_file.h"

#include <libairspy/airspy.h>

// The Airspy's library and parameter file, for its input thread and its set-up.
namespace nivora {

struct Libairspy : BoundLibrary {
    Libairspy() : BoundLibrary("libairspy.so.0") {}
    NIVORA_REQUIRED(airspy_open);
    NIVORA_REQUIRED(airspy_error_name);
    NIVORA_REQUIRED(airspy_board_partid_serialno_read);
    NIVORA_REQUIRED(airspy_close);
    // May be absent, so test it before calling; AIRSPY_OLD_RATES stands in for the list then.
    NIVORA_OPTIONAL(airspy_get_samplerates);
    NIVORA_REQUIRED(airspy_set_samplerate);
    NIVORA_REQUIRED(airspy_set_sample_type);
    NIVORA_REQUIRED(airspy_set_rf_bias);
    NIVORA_REQUIRED(airspy_start_rx);
    NIVORA_REQUIRED(airspy_set_freq);
    NIVORA_REQUIRED(airspy_set_lna_gain);
    NIVORA_REQUIRED(airspy_set_mixer_gain);
    NIVORA_REQUIRED(airspy_set_vga_gain);
    NIVORA_REQUIRED(airspy_r820t_write);

    using Device = airspy_device;
    // Second names for functions bound above. Members are initialised in the order of their
    // declaration, so these have to stay below the ones they copy.
    decltype(airspy_open) open = airspy_open;
    decltype(airspy_close) close = airspy_close;
    decltype(airspy_get_samplerates) get_samplerates = airspy_get_samplerates;

    std::optional<AirspySerial> serial_of(Device* device) const {
        airspy_read_partid_serialno_t id{};
        if (airspy_board_partid_serialno_read(device, &id) != 0)
            return std::nullopt;
        // Keeps the last two of the four serial words. The cast to int turns a word of 2^31 or
        // more negative, and the file holds it in that form.
        return AirspySerial{static_cast<int>(id.serial_no[2]), static_cast<int>(id.serial_no[3])};
    }
};

/// The rates of a library that is too old to list them.
inline constexpr std::array AIRSPY_OLD_RATES{10'000'000, 2'500'000};

/// An IF bandwidth of the R820T tuner, and the two registers that set it.
struct AirspyBandwidth {
    double mhz;
    std::uint8_t register_10;
    std::uint8_t register_11;
};

// bandwidth_no is an index into this table: 4 means 5.0 MHz, with 175 and 111 for the registers.
// Reordering the rows would change the meaning of files already saved.
inline constexpr std::array<AirspyBandwidth, 12> AIRSPY_BANDWIDTHS{{
    {9.0, 160, 15},
    {8.0, 164, 15},
    {7.0, 169, 15},
    {6.0, 174, 79},
    {5.0, 175, 111},
    {3.4, 160, 143},
    {3.0, 164, 143},
    {2.5, 169, 143},
    {2.0, 162, 239},
    {1.5, 175, 239},
    {1.0, 175, 235},
    {0.5, 175, 233},
}};

struct AirspyParms {
    static constexpr const char* file = "par_airspy";

    // Index into the unit's rates. The file check sets no upper limit, since the number of rates
    // is known only once a unit is open; the input driver tests it then.
    int rate_no = 0;
    // The second serial number counts only when channels is 2.
    std::array<AirspySerial, 2> serials{};
    int freq_adjust = 0;
    int gain_mode = 0; ///< 0 linearity, 1 sensitivity
    int bandwidth_no = 0;
    int bias_t = 0;
    int channels = 1;
    int real_mode = 0; ///< real samples at twice the rate in place of I/Q
    int check = 0;

    Lines lines() {
        return {
            {"Ratenum", &rate_no, {.min = 0}},
            {"Serno1:1", &serials[0][0]},
            {"Serno1:2", &serials[0][1]},
            {"Serno2:1", &serials[1][0]},
            {"Serno2:2", &serials[1][1]},
            {"Freq adjust", &freq_adjust, FREQ_ADJUST_LIMITS},
            {"Gain Mode", &gain_mode, ZERO_OR_ONE},
            {"Bandwidth No", &bandwidth_no, {.min = 0, .max = AIRSPY_BANDWIDTHS.size() - 1}},
            {"Bias T", &bias_t, ZERO_OR_ONE},
            {"Channels", &channels, {.min = 1, .max = 2}},
            {"Real mode", &real_mode, ZERO_OR_ONE},
            {"Check", &check, {.exactly = 40324}},
        };
    }

    airspy_sample_type sample_type() const {
        return real_mode ? AIRSPY_SAMPLE_INT16_REAL : AIRSPY_SAMPLE_INT16_IQ;
    }
};

} // namespace nivora
