#pragma once

#include "hardware/dongles/dongle.h"
#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/driver_file.h"

#include <mirisdr.h>

// The Mirics dongles' library and parameter file, for their input thread and their set-up.
namespace nivora {

/// The earliest build of the library lacks the four entry points that are spelled out here. It also only
/// pretends to set the rate and the gain, so it is right that it does not load.
struct Libmirisdr : BoundLibrary {
    Libmirisdr() : BoundLibrary("libmirisdr.so.0") {}
    NIVORA_REQUIRED_AS(mirisdr_open, int(mirisdr_dev_t**, std::uint32_t index));
    NIVORA_REQUIRED(mirisdr_close);
    NIVORA_REQUIRED(mirisdr_reset_buffer);
    NIVORA_REQUIRED(mirisdr_get_tuner_gains);
    NIVORA_REQUIRED(mirisdr_set_sample_rate);
    NIVORA_REQUIRED(mirisdr_get_sample_rate);
    NIVORA_REQUIRED(mirisdr_get_device_count);
    NIVORA_REQUIRED(mirisdr_get_device_name);
    NIVORA_REQUIRED(mirisdr_get_device_usb_strings);
    NIVORA_REQUIRED_AS(mirisdr_set_transfer, int(mirisdr_dev_t*, const char* kind));
    NIVORA_REQUIRED(mirisdr_read_async);
    NIVORA_REQUIRED(mirisdr_cancel_async);
    NIVORA_REQUIRED(mirisdr_read_sync);
    NIVORA_REQUIRED_AS(mirisdr_set_bandwidth, int(mirisdr_dev_t*, std::uint32_t hz));
    NIVORA_REQUIRED(mirisdr_set_center_freq);
    NIVORA_REQUIRED_AS(mirisdr_set_if_freq, int(mirisdr_dev_t*, std::uint32_t hz));
    NIVORA_REQUIRED_AS(mirisdr_set_sample_format, int(mirisdr_dev_t*, const char* name));
    NIVORA_REQUIRED(mirisdr_set_tuner_gain);

    /// The builds that have these three take one more argument in mirisdr_open.
    const bool has_flavours = entry<void()>("mirisdr_get_band", false) &&
                              entry<void()>("mirisdr_set_mixbuffer_gain", false) &&
                              entry<void()>("mirisdr_get_mixbuffer_gain", false);
    int (*const open_with_flavour)(mirisdr_dev_t**, int flavour, std::uint32_t index) =
        entry<int(mirisdr_dev_t**, int, std::uint32_t)>("mirisdr_open");

    const DongleDirectory directory{mirisdr_get_device_count, mirisdr_get_device_name,
                                    mirisdr_get_device_usb_strings};

    using Handle = std::unique_ptr<mirisdr_dev_t, decltype(mirisdr_close)>;

    Handle no_dongle() const { return {nullptr, mirisdr_close}; }

    /// Null if it cannot be opened.
    Handle open(std::uint32_t index, int flavour) const {
        mirisdr_dev_t* dongle = nullptr;
        const int result =
            has_flavours ? open_with_flavour(&dongle, flavour, index) : mirisdr_open(&dongle, index);
        return result < 0 ? no_dongle() : Handle(dongle, mirisdr_close);
    }
};

/// A way of packing samples for the USB.
struct MiricsFormat {
    const char* name; ///< as the library knows it
    const char* menu_line;
};

inline constexpr std::array<MiricsFormat, 6> MIRICS_FORMATS{{
    {"AUTO", "0=Auto"},
    {"504_S8", "1=8 bit (504_S8) Max 12.096 MHz"},
    {"504_S16", "2=8 bit (504_S16) Max 12.096 MHz"},
    {"384_S16", "3=10+2 bit (384_S16) Max 9.216 MHz"},
    {"336_S16", "4=12 bit (336_S16) Max 8.064 MHz"},
    {"252_S16", "5=14 bit (252_S16) Max 6.048 MHz"},
}};

/// The one format that is delivered as bytes.
inline constexpr int MIRICS_BYTE_FORMAT = 1;

struct MiricsParms {
    static constexpr const char* file = "par_mirics";

    int sampling_speed = 0; ///< Hz, as the dongle reported it
    DongleSerial serial{};
    int freq_adjust = 0; ///< corrects the rate only
    int sample_format = 0;
    int if_freq = 0;      ///< Hz
    int if_bandwidth = 0; ///< Hz
    int bulk_transfer = 1;
    int hw_flavour = 0; ///< 1 for an SDRplay
    int check = 0;

    Lines lines() {
        return {
            {"Sampling speed", &sampling_speed, {.min = 1}},
            {"Serno1", &serial[0]},
            {"Serno2", &serial[1]},
            {"Serno3", &serial[2]},
            {"Freq adjust", &freq_adjust, FREQ_ADJUST_LIMITS},
            {"Sampl format", &sample_format, {.min = 0, .max = MIRICS_FORMATS.size() - 1}},
            {"IF freq", &if_freq, {.min = 0}},
            {"IF bandwidth", &if_bandwidth, {.min = 0}},
            {"USB transfer", &bulk_transfer, ZERO_OR_ONE},
            {"HW flavour", &hw_flavour, ZERO_OR_ONE},
            {"Check", &check, {.exactly = 20350}},
        };
    }

    const char* mirics_format_name() const { return MIRICS_FORMATS[sample_format].name; }
};

} // namespace nivora
