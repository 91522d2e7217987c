/*
 * Describes the rows of `genparm` in one constant table, which the file reader, the tests, the
 * defaults and the parameter screens share. A row's place in the table is its `GenparmRow`, and a
 * column of its defaults is a receive mode, so neither order can change without the enum it
 * follows. The operator's settings come first; the rows from `GP_AD_SPEED` on are filled in by the
 * program.
 */
#pragma once

#include "core/params/genparm.h"
#include "core/params/run_state.h"

namespace nivora {

using ModeDefaults = std::array<int, RX_MODE_COUNT>;

// The members after the name have initial values, so the program's own rows can be given by name
// alone. Their range is then 0 to 0, which is why loops that test ranges or set defaults stop at
// `GENPARM_SETTINGS`.
struct GenparmInfo {
    const char* name; ///< the key in the file and the label on the screen
    // Both ends are allowed. These are the widest limits for any input; `genparm_limits` may
    // narrow them, but never goes outside them.
    int min = 0;
    int max = 0;
    // Indexed by `rx_mode`. A list that is too short compiles and leaves 0 for the last modes,
    // which may lie below `min`.
    ModeDefaults defaults{};
    bool for_newcomers = false; ///< the others are dimmed for a newcomer
};

// Reading the array before `fill` would not compile in a constant expression, as it starts without
// values.
constexpr ModeDefaults every_mode(int value) {
    ModeDefaults defaults;
    defaults.fill(value);
    return defaults;
}

/// The rows before this one are the operator's to set.
inline constexpr int GENPARM_SETTINGS = GP_AD_SPEED;

/// Defaults are listed for WCW, CW, HSMS, SSB, FM, AM, QRSS, TXTEST, TEST, TUNE and RADAR.
inline constexpr std::array<GenparmInfo, GENPARM_ROWS> genparm_table{{
    {"First FFT bandwidth (Hz)", 0, 12000, {25, 100, 300, 100, 100, 50, 25, 50, 83, 85, 200}, true},
    {"First FFT window (power of sin)", 0, 9, every_mode(2)},
    {"First forward FFT version", 0, 8, every_mode(0)},
    {"First FFT no of b threads", 0, 6, every_mode(0)},
    {"First FFT storage time (s)", 0, 2000, {4, 1, 1, 1, 1, 8, 1, 1, 1, 1, 4}, true},
    {"First FFT amplitude", 1, 1000000, every_mode(2000), true},
    {"Main waterfall saturate limit", 0, 99, every_mode(0)},
    {"Enable correlation spectrum", 0, 1, every_mode(0)},
    {"Enable second FFT", 0, 1, every_mode(0)},
    {"First backward FFT version", 0, 4, every_mode(0)},
    {"Sellim maxlevel", 200, 1000000, every_mode(12000)},
    {"First backward FFT att. N", 2, 99, every_mode(6)},
    {"Second FFT bandwidth factor in powers of 2", 0, 10, {2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2}},
    {"Second FFT window (power of sin)", 0, 4, every_mode(2)},
    {"Second forward FFT version", 0, 4, every_mode(0)},
    {"Second forward FFT att. N", 2, 16, {8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8}},
    {"Second FFT storage time (s)", 0, 2000, {20, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
    {"Enable AFC/SPUR/DECODE", 0, 2, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"AFC lock range Hz", 0, 800, {150, 150, 150, 0, 0, 350, 150, 0, 0, 0, 0}},
    {"AFC max drift Hz/minute", 0, 5000, {100, 100, 100, 100, 100, 40, 100, 100, 100, 100, 100}},
    {"Enable Morse decoding", 0, 1, every_mode(0)},
    {"Max no of spurs to cancel", 0, 1000000, every_mode(0)},
    {"Spur timeconstant (0.1sec)", 1, 200, every_mode(5)},
    {"First mixer bandwidth reduction in powers of 2", 0, 12, {6, 4, 4, 4, 2, 2, 5, 4, 4, 4, 4}, true},
    {"First mixer no of channels", 1, 8, every_mode(1)},
    {"Third FFT window (power of sin)", 1, 9, every_mode(2)},
    {"Baseband storage time (s)", 2, 2000, {20, 5, 5, 2, 2, 2, 2, 2, 2, 2, 2}, true},
    {"Output delay margin (ms)", 0, 10000, {200, 100, 100, 100, 200, 200, 500, 500, 500, 500, 500}},
    {"Output sampling speed (Hz)", 5000, 1000000, every_mode(48000), true},
    {"Default output mode", 0, 200, every_mode(1)},
    {"Audio expander exponent", 0, 9, every_mode(3)},
    {"Baseband waterfall saturate limit", 0, 99, every_mode(0)},
    {"No of averages in meter.txt", 0, 9, every_mode(0)},
    {"A/D speed"},
    {"Check"},
}};

} // namespace nivora
