/*
 * Binds the Airspy HF+ library and describes the parameter file that set-up writes and the input
 * thread reads. The binding offers the names that AirspyUnits calls, so that the shared template
 * can open, identify and close these units. The parameters and their file lines are tied together
 * by pointers, so one table serves reading, writing and display.
 */
#pragma once

#include "hardware/airspy/airspy_units.h"
#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/driver_file.h"

#include <libairspyhf/airspyhf.h>

// The Airspy HF+'s library and parameter file, for its input thread and its set-up.
namespace nivora {

// An optional function may be null and has to be tested before each call; the required ones are
// called without a test.
struct Libairspyhf : BoundLibrary {
    Libairspyhf() : BoundLibrary("libairspyhf.so.1") {}
    NIVORA_REQUIRED(airspyhf_open);
    NIVORA_REQUIRED(airspyhf_board_partid_serialno_read);
    NIVORA_REQUIRED(airspyhf_close);
    NIVORA_REQUIRED(airspyhf_get_samplerates);
    NIVORA_REQUIRED(airspyhf_set_samplerate);
    NIVORA_REQUIRED(airspyhf_start);
    NIVORA_REQUIRED(airspyhf_stop);
    NIVORA_REQUIRED(airspyhf_set_freq);
    NIVORA_OPTIONAL(airspyhf_set_optimal_iq_correction_point);
    NIVORA_OPTIONAL(airspyhf_iq_balancer_configure);
    NIVORA_OPTIONAL(airspyhf_set_lib_dsp);
    NIVORA_OPTIONAL(airspyhf_set_hf_agc);
    NIVORA_OPTIONAL(airspyhf_set_hf_agc_threshold);
    NIVORA_OPTIONAL(airspyhf_set_hf_att);
    NIVORA_OPTIONAL(airspyhf_set_hf_lna);

    using Device = airspyhf_device_t;
    // Members are initialised in order of declaration, so these copies must stay below the
    // bindings that they are taken from.
    decltype(airspyhf_open) open = airspyhf_open;
    decltype(airspyhf_close) close = airspyhf_close;
    decltype(airspyhf_get_samplerates) get_samplerates = airspyhf_get_samplerates;

    // Without a serial number open_all closes the unit again. The casts keep the bits, so a word
    // with its top bit set is a negative int here but still prints as the same hexadecimal digits.
    std::optional<AirspySerial> serial_of(Device* device) const {
        airspyhf_read_partid_serialno_t id{};
        if (airspyhf_board_partid_serialno_read(device, &id) != 0)
            return std::nullopt;
        return AirspySerial{static_cast<int>(id.serial_no[0]), static_cast<int>(id.serial_no[1])};
    }
};

struct AirspyhfParms {
    static constexpr const char* file = "par_airspyhf";

    int rate_no = 0;
    AirspySerial serial{};
    int freq_adjust = 0;
    int dsp = 1; ///< the library suppresses the mirror image
    int hf_agc = 1;
    int hf_threshold = 1; ///< with the AGC on: 1 high, 0 low
    int hf_att = 0;       ///< only kept in the file
    int hf_lna = 1;       ///< with the AGC off
    // The library's I/Q balancer; -1 leaves it at its defaults.
    int buffers_to_skip = -1;
    int fft_integration = -1;
    int fft_overlap = -1;
    int correlation_integration = -1;
    int check = 0;

    // The entries point into this object, so it must neither move nor go away while they are in
    // use.
    Lines lines() {
        return {
            {"Ratenum", &rate_no, {.min = 0}},
            {"Serno1", &serial[0]},
            {"Serno2", &serial[1]},
            {"Freq adjust", &freq_adjust, FREQ_ADJUST_LIMITS},
            {"DSP", &dsp, ZERO_OR_ONE},
            {"HF AGC", &hf_agc, ZERO_OR_ONE},
            {"HF Threshold", &hf_threshold, ZERO_OR_ONE},
            {"HF ATT", &hf_att},
            {"HF LNA", &hf_lna, ZERO_OR_ONE},
            {"Buffers to skip", &buffers_to_skip},
            {"FFT integration", &fft_integration},
            {"FFT overlap", &fft_overlap},
            {"Correlation integration", &correlation_integration},
            {"Check", &check, {.exactly = 40414}},
        };
    }

    // One value left at -1 is enough to make this false: 2, 4, -1 and 16 have a minimum of -1.
    bool balancer_is_set() const {
        return std::min({buffers_to_skip, fft_integration, fft_overlap, correlation_integration}) >= 0;
    }
};

} // namespace nivora
