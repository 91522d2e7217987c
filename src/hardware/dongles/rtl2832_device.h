/*
 * Ties the set-up and the input thread to the same view of librtlsdr and of the file par_rtl2832.
 * Librtlsdr binds the library's functions and wraps an open dongle in a Handle that closes it.
 * Rtl2832Parms is filled and written by the set-up, and read back by the driver and for display.
 */
#pragma once

#include "hardware/dongles/dongle.h"
#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/driver_file.h"

#include <rtl-sdr.h>

// The RTL2832's library and parameter file, for its input thread and its set-up.
namespace nivora {

struct Librtlsdr : BoundLibrary {
    Librtlsdr() : BoundLibrary("librtlsdr.so.0") {}
    NIVORA_REQUIRED(rtlsdr_reset_buffer);
    NIVORA_REQUIRED(rtlsdr_get_device_name);
    NIVORA_REQUIRED(rtlsdr_get_device_count);
    NIVORA_REQUIRED(rtlsdr_get_sample_rate);
    NIVORA_REQUIRED(rtlsdr_set_agc_mode);
    NIVORA_REQUIRED(rtlsdr_set_direct_sampling);
    NIVORA_REQUIRED(rtlsdr_cancel_async);
    NIVORA_REQUIRED(rtlsdr_set_center_freq);
    NIVORA_REQUIRED(rtlsdr_close);
    NIVORA_REQUIRED(rtlsdr_open);
    NIVORA_REQUIRED(rtlsdr_get_device_usb_strings);
    NIVORA_REQUIRED(rtlsdr_get_tuner_gains);
    NIVORA_REQUIRED(rtlsdr_set_sample_rate);
    NIVORA_REQUIRED(rtlsdr_set_tuner_gain_mode);
    NIVORA_REQUIRED(rtlsdr_set_tuner_gain);
    NIVORA_REQUIRED(rtlsdr_read_async);
    // These two may be null, so test each before calling it.
    NIVORA_OPTIONAL_AS(rtlsdr_get_tuner_bandwidths, int(rtlsdr_dev_t*, int* list));
    NIVORA_OPTIONAL(rtlsdr_set_tuner_bandwidth);

    // Copies three of the pointers above, so it must stay below them: members are initialised in
    // the order of their declaration.
    const DongleDirectory directory{rtlsdr_get_device_count, rtlsdr_get_device_name,
                                    rtlsdr_get_device_usb_strings};

    using Handle = std::unique_ptr<rtlsdr_dev_t, decltype(rtlsdr_close)>;

    // A unique_ptr does not call its deleter for null, so this one can be replaced or dropped
    // without closing anything.
    Handle no_dongle() const { return {nullptr, rtlsdr_close}; }

    /// Null if it cannot be opened.
    Handle open(std::uint32_t index) const {
        rtlsdr_dev_t* dongle = nullptr;
        return rtlsdr_open(&dongle, index) < 0 ? no_dongle() : Handle(dongle, rtlsdr_close);
    }
};

inline constexpr std::array RTL2832_INPUT_NAMES{"Tuner", "I Direct Sampling", "Q Direct Sampling"};

struct Rtl2832Parms {
    static constexpr const char* file = "par_rtl2832";

    int sampling_speed = 0; ///< Hz, as the dongle reported it
    DongleSerial serial{};
    int gain_mode = 0; ///< 0 automatic, 1 manual; some builds of the library have more
    int freq_adjust = 0;
    int direct_sampling = 0; ///< index into RTL2832_INPUT_NAMES
    int bandwidth = 0;       ///< Hz; 0 leaves it to the library
    int check = 0;

    // The entries point into this object, so it must outlive the list.
    Lines lines() {
        return {
            {"Sampling speed", &sampling_speed, {.min = 1}},
            {"Serno1", &serial[0]},
            {"Serno2", &serial[1]},
            {"Serno3", &serial[2]},
            {"Gain mode", &gain_mode, {.min = 0}},
            {"Freq adjust", &freq_adjust, FREQ_ADJUST_LIMITS},
            {"Direct sampling", &direct_sampling, {.min = 0, .max = 2}},
            {"Bandwidth", &bandwidth, {.min = 0}},
            {"Check", &check, {.exactly = 349}},
        };
    }
};

} // namespace nivora
