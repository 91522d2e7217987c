/*
 * Plays libbladeRF with two listed boards; opening makes a device that consists of a tuner. The
 * settings that shape the samples, rate and frequency, go into that tuner, while gains, filter
 * mode and the like go to note. Samples flow in bladerf_stream, which runs in the caller's thread:
 * it takes a block from the tuner, calls the callback and goes round until the stream is shut down
 * or the callback returns null.
 */
#include "fake_radio.h"

#include <libbladeRF.h>

struct bladerf {
    Tuner tuner;
};

struct bladerf_stream {
    bladerf* device;
    bladerf_stream_cb callback;
    size_t samples;
    void* user_data;
    // Atomic because bladerf_submit_stream_buffer may be called from another thread while
    // bladerf_stream reads it.
    std::atomic<bool> shut_down = false;
};

using Stream = struct bladerf_stream;
using Version = struct bladerf_version;

// clang-format off
void bladerf_free_device_list(bladerf_devinfo* list) { delete[] list; }
int bladerf_open_with_devinfo(bladerf** device, bladerf_devinfo* info) { *device = new bladerf; return note("open %s", info->serial); }
void bladerf_close(bladerf* device) { delete device; note("close"); }
const char* bladerf_strerror(int) { return "An error"; }
void bladerf_version(Version* version) { *version = {2, 4, 1, "library"}; }
int bladerf_fw_version(bladerf*, Version* version) { *version = {2, 4, 0, nullptr}; return 0; }
int bladerf_fpga_version(bladerf*, Version* version) { *version = {0, 14, 0, "gates"}; return 0; }
int bladerf_get_fpga_size(bladerf*, bladerf_fpga_size* size) { *size = BLADERF_FPGA_40KLE; return 0; }
int bladerf_is_fpga_configured(bladerf*) { return 1; }
int bladerf_enable_module(bladerf*, bladerf_channel, bool) { return 0; }
int bladerf_set_loopback(bladerf*, bladerf_loopback mode) { return note("loopback %d", mode); }
int bladerf_set_sampling(bladerf*, bladerf_sampling sampling) { return note("sampling %d", sampling); }
// The wish is granted exactly, so actual receives the requested rate; it must point somewhere, as
// it is written without a test.
int bladerf_set_sample_rate(bladerf* device, bladerf_channel, bladerf_sample_rate rate, bladerf_sample_rate* actual) { device->tuner.rate = *actual = rate; return 0; }
int bladerf_set_bandwidth(bladerf*, bladerf_channel, bladerf_bandwidth hz, bladerf_bandwidth* actual) { *actual = hz; return 0; }
int bladerf_set_lpf_mode(bladerf*, bladerf_channel, bladerf_lpf_mode mode) { return note("filter %d", mode); }
int bladerf_set_lna_gain(bladerf*, bladerf_lna_gain gain) { return note("lna %d", gain); }
int bladerf_set_rxvga1(bladerf*, int gain) { return note("vga1 %d", gain); }
int bladerf_set_rxvga2(bladerf*, int gain) { return note("vga2 %d", gain); }
int bladerf_select_band(bladerf*, bladerf_channel, bladerf_frequency) { return 0; }
int bladerf_set_frequency(bladerf* device, bladerf_channel, bladerf_frequency hz) { device->tuner.frequency = static_cast<double>(hz); return note("frequency %lu", hz); }
int bladerf_calibrate_dc(bladerf*, bladerf_cal_module module) { return note("calibrate %d", module); }
// The buffer itself is not queued, as bladerf_stream draws its samples from the tuner; it is just
// compared with the shutdown marker.
int bladerf_submit_stream_buffer(Stream* stream, void* buffer, unsigned) { stream->shut_down = buffer == BLADERF_STREAM_SHUTDOWN; return 0; }
void bladerf_deinit_stream(Stream* stream) { delete stream; }
// clang-format on

int bladerf_get_device_list(bladerf_devinfo** list) {
    if (absent())
        return BLADERF_ERR_NODEV;
    *list = new bladerf_devinfo[2]{{BLADERF_BACKEND_LIBUSB, "0123456789abcdef0123456789abcde1", 1, 4},
                                   {BLADERF_BACKEND_LIBUSB, "0123456789abcdef0123456789abcde2", 1, 5}};
    return 2;
}

int bladerf_init_stream(Stream** stream, bladerf* device, bladerf_stream_cb callback, void***, size_t,
                        bladerf_format, size_t samples, size_t, void* user_data) {
    // Blocks come in multiples of 1024 samples: 2048 passes, 1536 is refused before a stream is
    // made.
    if (samples % 1024 != 0)
        return BLADERF_ERR_INVAL;
    *stream = new Stream{device, callback, samples, user_data};
    return 0;
}

int bladerf_stream(Stream* stream, bladerf_channel_layout) {
    // An empty block is not delivered but leads back to the test of shut_down. The words live for
    // this round alone, so the callback has to copy what it wants to keep.
    while (!stream->shut_down)
        if (auto words = stream->device->tuner.take<std::int16_t>(stream->samples, 300);
            !words.empty() && !stream->callback(stream->device, stream, nullptr, words.data(),
                                                stream->samples, stream->user_data))
            break;
    return 0;
}
