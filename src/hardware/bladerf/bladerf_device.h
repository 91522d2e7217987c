/*
 * Binds the bladeRF library and describes its parameter file. The binding turns the library's
 * device list into a plain vector and an opened device into an owning handle, so that callers need
 * not free or close by hand. The parameters hold the sampling speed as the device runs it, and the
 * rate for the ring is derived from that rather than stored.
 */
#pragma once

#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/device_text.h"
#include "hardware/receivers/driver_file.h"

#include <libbladeRF.h>

// The bladeRF's library and parameter file, for its input thread and its set-up.
namespace nivora {

inline constexpr bladerf_channel BLADERF_RECEIVER = BLADERF_CHANNEL_RX(0);

// The optional functions may be null and need a test before use. A handle keeps a copy of the
// close function, so this object must outlive the handles that it gives out.
struct Libbladerf : BoundLibrary {
    Libbladerf() : BoundLibrary("libbladeRF.so.2") {}
    NIVORA_REQUIRED(bladerf_get_device_list);
    NIVORA_REQUIRED(bladerf_free_device_list);
    NIVORA_REQUIRED(bladerf_open_with_devinfo);
    NIVORA_REQUIRED(bladerf_close);
    NIVORA_REQUIRED(bladerf_enable_module);
    NIVORA_REQUIRED(bladerf_set_sample_rate);
    NIVORA_REQUIRED(bladerf_set_sampling);
    NIVORA_REQUIRED(bladerf_set_lna_gain);
    NIVORA_REQUIRED(bladerf_set_rxvga1);
    NIVORA_REQUIRED(bladerf_set_rxvga2);
    NIVORA_REQUIRED(bladerf_set_bandwidth);
    NIVORA_REQUIRED(bladerf_select_band);
    NIVORA_REQUIRED(bladerf_set_lpf_mode);
    NIVORA_REQUIRED(bladerf_set_frequency);
    NIVORA_REQUIRED(bladerf_init_stream);
    NIVORA_REQUIRED(bladerf_stream);
    NIVORA_REQUIRED(bladerf_deinit_stream);
    NIVORA_REQUIRED(bladerf_get_fpga_size);
    NIVORA_REQUIRED(bladerf_fw_version);
    NIVORA_REQUIRED(bladerf_is_fpga_configured);
    NIVORA_REQUIRED(bladerf_fpga_version);
    NIVORA_REQUIRED(bladerf_strerror);
    NIVORA_REQUIRED(bladerf_version);
    NIVORA_REQUIRED(bladerf_calibrate_dc);
    NIVORA_OPTIONAL(bladerf_expansion_attach);
    NIVORA_OPTIONAL(bladerf_xb200_set_filterbank);
    NIVORA_OPTIONAL(bladerf_set_loopback);
    NIVORA_OPTIONAL(bladerf_submit_stream_buffer);

    // Both functions are needed, one to attach the board and one to choose its filters, so a
    // library with only one counts as not knowing it.
    bool knows_xb200() const { return bladerf_expansion_attach && bladerf_xb200_set_filterbank; }

    /// Fills `devices`, and gives their number or the library's negative code.
    int list_devices(std::vector<bladerf_devinfo>& devices) const {
        bladerf_devinfo* list = nullptr;
        const int count = bladerf_get_device_list(&list);
        // No list without an error code is reported as no device, so the caller has a single kind
        // of failure to test. `devices` is left as it was in both cases.
        if (count < 0 || !list)
            return count < 0 ? count : BLADERF_ERR_NODEV;
        // The entries are copied before the library's list is freed, so they stay valid for as
        // long as the caller keeps them.
        devices.assign(list, list + count);
        bladerf_free_device_list(list);
        return count;
    }

    using Handle = std::unique_ptr<bladerf, decltype(bladerf_close)>;

    // A unique_ptr with a function pointer as its deleter has no default constructor, so an empty
    // handle has to be made with the function too. It is not called for a null device.
    Handle no_device() const { return {nullptr, bladerf_close}; }

    /// Null if it cannot be opened.
    Handle open(bladerf_devinfo info) const {
        // `info` is a copy because the library takes a pointer that it could write through; the
        // caller's list entry stays unchanged.
        bladerf* device = nullptr;
        return bladerf_open_with_devinfo(&device, &info) < 0 ? no_device() : Handle(device, bladerf_close);
    }
};

inline std::string serial_of(const bladerf_devinfo& info) {
    return device_text(info.serial, sizeof info.serial);
}

struct BladerfParms {
    static constexpr const char* file = "par_bladerf";

    int sampling_speed = 0;    ///< Hz, as the library reported it
    int resampling_factor = 0; ///< the ring gets one sample for 2^factor
    std::array<int, 8> serial{};
    int freq_adjust = 0;
    int sampling = BLADERF_SAMPLING_INTERNAL; ///< through the tuner, or from the J61 header
    int bandwidth = 0;                        ///< Hz; 0 bypasses the filter
    int gain_mode = 0;                        ///< 0 linearity, 1 sensitivity
    int use_expansion = 0;                    ///< an XB-200 is attached
    int check = 0;

    // The entries point to the members of this object, so it must stay in place while they are
    // used. The limit on the resampling factor also bounds the shift in ring_rate.
    Lines lines() {
        return {
            {"Rx sampling speed", &sampling_speed, {.min = 1}},
            {"Rx resampling factor", &resampling_factor, {.min = 0, .max = 2}},
            {"Serno1", &serial[0]},
            {"Serno2", &serial[1]},
            {"Serno3", &serial[2]},
            {"Serno4", &serial[3]},
            {"Serno5", &serial[4]},
            {"Serno6", &serial[5]},
            {"Serno7", &serial[6]},
            {"Serno8", &serial[7]},
            {"Freq adjust", &freq_adjust, FREQ_ADJUST_LIMITS},
            {"Sampling", &sampling, {.min = 0, .max = 2}},
            {"Bandwidth", &bandwidth, {.min = 0}},
            {"Gain mode", &gain_mode, ZERO_OR_ONE},
            {"Use expansion", &use_expansion, ZERO_OR_ONE},
            {"Check", &check, {.exactly = 30350}},
        };
    }

    // The file allows three values for the sampling path, and the other two both count as
    // bypassing the tuner.
    bool uses_tuner() const { return sampling == BLADERF_SAMPLING_INTERNAL; }
    // The clock correction is applied at the full speed and the result is then halved once per
    // step of the factor, rounding down. Without correction, 8000000 Hz and a factor of 2 give
    // 2000000 Hz.
    int ring_rate() const { return corrected_rate(sampling_speed, freq_adjust) >> resampling_factor; }
};

} // namespace nivora
