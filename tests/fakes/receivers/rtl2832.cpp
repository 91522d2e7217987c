/*
 * Plays the rtl-sdr library with a list of two dongles, where the first has awkward descriptions
 * and can't be opened. An opened device owns its tuner and read loop; the read occupies the
 * calling thread and passes on buffers until another thread cancels it. Files in the working
 * directory bring about refusals and odd answers.
 */
#include "fake_radio.h"

#include <rtl-sdr.h>

// Two dongles, of which only the second has an antenna.
struct rtlsdr_dev {
    Tuner tuner;
    AsyncRead read;
};

// clang-format off
uint32_t rtlsdr_get_device_count() { return absent() ? 0 : 2; }
const char* rtlsdr_get_device_name(uint32_t index) { return index == 0 ? nullptr : "Stand-in"; }
// The blocking read must have ended first, since it works on this object.
int rtlsdr_close(rtlsdr_dev_t* dev) { delete dev; return note("close"); }
int rtlsdr_reset_buffer(rtlsdr_dev_t*) { return 0; }
int rtlsdr_set_sample_rate(rtlsdr_dev_t* dev, uint32_t rate) { dev->tuner.rate = rate; return 0; }
uint32_t rtlsdr_get_sample_rate(rtlsdr_dev_t* dev) { return static_cast<uint32_t>(dev->tuner.rate); }
int rtlsdr_set_agc_mode(rtlsdr_dev_t*, int on) { return note("agc %d", on); }
int rtlsdr_set_direct_sampling(rtlsdr_dev_t*, int mode) { return note("direct %d", mode); }
// The file supplies the result itself, so a test can make this call fail or return an unusual
// value; without the file it is 0.
int rtlsdr_set_tuner_gain_mode(rtlsdr_dev_t*, int) { return static_cast<int>(setting("radio_gain_mode_answer")); }
int rtlsdr_get_tuner_gains(rtlsdr_dev_t*, int* list) { return setting("radio_no_gains") != 0 ? 0 : give_list({0, 9, 14, 27, 144, 157, 496}, list); }
int rtlsdr_set_tuner_gain(rtlsdr_dev_t*, int gain) { return note("gain %d", gain); }
int rtlsdr_set_center_freq(rtlsdr_dev_t* dev, uint32_t hz) { dev->tuner.frequency = hz; return note("frequency %u", hz); }
int rtlsdr_cancel_async(rtlsdr_dev_t* dev) { return dev->read.cancel(); }
// clang-format on

int rtlsdr_get_device_usb_strings(uint32_t index, char* manufacturer, char*, char* serial) {
    // No terminator is written for the second dongle either: its five letters end where the
    // caller's buffer already holds a zero.
    std::memset(manufacturer, 'M', index == 0 ? 256 : 5); // the first has no end
    std::sprintf(serial, "0000000%u", index);
    return 0;
}

int rtlsdr_open(rtlsdr_dev_t** dev, uint32_t index) {
    // Index 0 is refused even though it is listed, and the file radio_busy makes index 1 fail in
    // the same way.
    if (index != 1 || setting("radio_busy") != 0)
        return -6;
    *dev = new rtlsdr_dev;
    return 0;
}

int rtlsdr_read_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t callback, void* context, uint32_t,
                      uint32_t length) {
    // A length that isn't a multiple of 512 is turned down before any delivery.
    if (length % 512 != 0)
        return -1;
    return dev->read.run([&] {
        // Unsigned bytes need a raised centre. With amplitude 100 around 127.36 and noise within
        // 1.5, values stay between about 25 and 229, so none wraps.
        if (auto bytes = dev->tuner.take<unsigned char>(length / 2, 100, 127.36); !bytes.empty())
            callback(bytes.data(), length, context);
    });
}
