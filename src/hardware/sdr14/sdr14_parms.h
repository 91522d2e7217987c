#pragma once

#include "hardware/receivers/driver_file.h"
#include "hardware/sdr14/rcf_design.h"
#include "hardware/sdr14/sdr14.h"

namespace nivora {

/// What the USB link could never carry, in Hz.
inline constexpr double SDR14_MAX_RATE = 3e6;

struct Sdr14Parms {
    static constexpr const char* file = "par_sdr14";

    Ad6620Decimation decimation{10, 10, 5};
    int output_scale = 0;
    int clock_adjust = 0; ///< Hz
    /// SDR-14: 1 for the direct input. SDR-IQ: the attenuation in dB from which the 10 dB attenuator helps.
    int input_select = 0;
    std::array<int, 5> unused{}; ///< only kept in the file
    int check = 0;

    Lines lines() {
        return {
            {"M_CIC2", &decimation.cic2, {.min = 2, .max = 16}},
            {"M_CIC5", &decimation.cic5, {.min = 2, .max = 32}},
            {"M_RCF", &decimation.rcf, {.min = 2, .max = 32}},
            {"OL_RCF", &output_scale, {.min = 0, .max = 7}},
            {"Sampl. clk adjust", &clock_adjust, CLOCK_SHIFT_LIMITS},
            {"Att", &unused[0]},
            {"Inp.sel", &input_select, {.min = 0, .max = 25}},
            {"sernum1", &unused[1]},
            {"sernum2", &unused[2]},
            {"sernum3", &unused[3]},
            {"device code", &unused[4]},
            {"Check", &check, {.exactly = 3380201}},
        };
    }

    double clock_mhz() const { return SDR14_NOMINAL_CLOCK_MHZ + clock_adjust * 1e-6; }
    double rate() const { return clock_mhz() * 1e6 / decimation.total(); }
};

} // namespace nivora
