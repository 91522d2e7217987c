/*
 * Describes the two receivers as constant tables and holds the settings that are saved for either.
 * Each SdripParms points to its model, from which it takes the file name, the limits and the base
 * rate, so the same code can read, check and edit both kinds.
 */
#pragma once

#include "hardware/net_receivers/net_dialogue.h"
#include "hardware/net_receivers/net_receiver.h"

// The parameter files of the SDR-IP and the CloudIQ.
namespace nivora {

/// What tells the two receivers apart.
struct SdripModel {
    const char* name;
    const char* file;
    InputDevice device;
    int check;
    int base_rate;          ///< Hz, which the dividend divides
    int lowest_dividend_16; ///< with 16-bit samples
    int lowest_dividend_24;
    int highest_dividend;
    double highest_hz;
    bool can_pair;
    ThreadSlot slot;
    SysCommand gain_command;
    SysCommand frequency_command;
    int format_error;
};

inline constexpr int ERR_SDRIP_FORMAT = 1451;
inline constexpr int ERR_CLOUDIQ_FORMAT = 1453;

// With 16 bits the rate runs from 8000000 / 250 = 32000 Hz to 8000000 / 4 = 2000000 Hz; 24 bits
// stop at dividend 6, or 1333333 Hz.
inline constexpr SdripModel SDRIP{
    .name = "SDR-IP",
    .file = "par_sdrip",
    .device = DEV_SDRIP,
    .check = 409,
    .base_rate = 8'000'000,
    .lowest_dividend_16 = 4,
    .lowest_dividend_24 = 6,
    .highest_dividend = 250,
    .highest_hz = 40e6,
    .can_pair = true,
    .slot = THREAD_SRIP,
    .gain_command = SYS_COMMAND_SDRIP_GAIN,
    .frequency_command = SYS_COMMAND_SDRIP_FREQUENCY,
    .format_error = ERR_SDRIP_FORMAT,
};

// Both sample sizes share the lowest dividend, so the highest rate is 30720000 / 25 = 1228800 Hz
// either way.
inline constexpr SdripModel CLOUDIQ{
    .name = "CloudIQ",
    .file = "par_cloudiq",
    .device = DEV_CLOUDIQ,
    .check = 60409,
    .base_rate = 30'720'000,
    .lowest_dividend_16 = 25,
    .lowest_dividend_24 = 25,
    .highest_dividend = 8191,
    .highest_hz = 61.44e6,
    .can_pair = false,
    .slot = THREAD_CLIQ,
    .gain_command = SYS_COMMAND_CLOUDIQ_GAIN,
    .frequency_command = SYS_COMMAND_CLOUDIQ_FREQUENCY,
    .format_error = ERR_CLOUDIQ_FORMAT,
};

struct SdripParms {
    static constexpr int NO_SECOND_UNIT = -1; ///< in the place of its port

    // Only the address of the model is kept, so the model must outlive the settings, as the
    // constants above do.
    explicit SdripParms(const SdripModel& for_model) : model(&for_model), file(for_model.file) {}

    const SdripModel* model;
    const char* file;

    UnitAddress first{{10, 0, 0, 93}, 50000};
    UnitAddress second{{10, 0, 0, 94}, NO_SECOND_UNIT};
    int dividend = 100;
    int bits = 24;
    int small_datagrams = 0;
    int dither = 0;
    int high_ad_gain = 0;
    int bypass_rf_filter = 0;
    int converter_input = 0;
    int clock_adjust = 0; ///< ppb
    int check = 0;

    Lines lines();

    // The port alone decides this; the second address keeps its octets even when it is not in use.
    bool is_pair() const { return second.port != NO_SECOND_UNIT; }
    int lowest_dividend() const { return bits == 16 ? model->lowest_dividend_16 : model->lowest_dividend_24; }
    // The cast keeps the fraction that an integer division would drop.
    double nominal_rate() const { return static_cast<double>(model->base_rate) / dividend; }
    /// What the limits of single lines cannot say.
    bool is_consistent() const { return (bits == 16 || bits == 24) && dividend >= lowest_dividend(); }
};

} // namespace nivora
