/*
 * Plays a dongle that a program drives through the functions of mirisdr.h. Opening makes a device
 * with its own tuner and read loop; setters either change the tuner or just leave a line in the
 * log. The asynchronous read blocks its caller and hands over buffers from that same thread until
 * a cancel from elsewhere ends the loop.
 */
#include "fake_radio.h"

// A build with flavours, whose mirisdr_open has one more argument than the header's.
#define mirisdr_open mirisdr_open_without_flavour
#include <mirisdr.h>
#undef mirisdr_open

struct mirisdr_dev {
    Tuner tuner;
    AsyncRead read;
    bool bytes = false;
};

// clang-format off
extern "C" {
void mirisdr_get_band() {}
void mirisdr_set_mixbuffer_gain() {}
void mirisdr_get_mixbuffer_gain() {}
int mirisdr_open(mirisdr_dev_t** dev, int flavour, uint32_t) { *dev = new mirisdr_dev; return note("flavour %d", flavour); }
int mirisdr_set_transfer(mirisdr_dev_t*, const char* kind) { return note("transfer %s", kind); }
int mirisdr_set_bandwidth(mirisdr_dev_t*, uint32_t hz) { return note("bandwidth %u", hz); }
int mirisdr_set_if_freq(mirisdr_dev_t*, uint32_t hz) { return note("if %u", hz); }
// The choice applies from the next buffer, since the read looks at it on each round. Names other
// than this one select 16 bits.
int mirisdr_set_sample_format(mirisdr_dev_t* dev, const char* name) { dev->bytes = !std::strcmp(name, "504_S8"); return 0; }
}

uint32_t mirisdr_get_device_count() { return absent() ? 0 : 1; }
const char* mirisdr_get_device_name(uint32_t) { return "Stand-in"; }
int mirisdr_get_device_usb_strings(uint32_t, char*, char*, char* serial) { std::strcpy(serial, "42"); return 0; }
// The read must have returned before this, as its loop goes on using the device.
int mirisdr_close(mirisdr_dev_t* dev) { delete dev; return note("close"); }
int mirisdr_reset_buffer(mirisdr_dev_t*) { return 0; }
// Integer division drops the part below 1 kHz, so 2048500 becomes 2048000, and that is the rate
// that the getter reports.
int mirisdr_set_sample_rate(mirisdr_dev_t* dev, uint32_t rate) { dev->tuner.rate = rate / 1000 * 1000; return 0; }
uint32_t mirisdr_get_sample_rate(mirisdr_dev_t* dev) { return static_cast<uint32_t>(dev->tuner.rate); }
int mirisdr_get_tuner_gains(mirisdr_dev_t*, int* list) { return setting("radio_no_gains") != 0 ? 0 : give_list({0, 10, 15, 20, 30}, list); }
int mirisdr_set_tuner_gain(mirisdr_dev_t*, int gain) { return note("gain %d", gain); }
int mirisdr_set_center_freq(mirisdr_dev_t* dev, uint32_t hz) { dev->tuner.frequency = hz; return note("frequency %u", hz); }
int mirisdr_read_sync(mirisdr_dev_t*, void* buffer, int length, int* count) { std::memset(buffer, 0, *count = length); return 0; }
int mirisdr_cancel_async(mirisdr_dev_t* dev) { return dev->read.cancel(); }
// clang-format on

int mirisdr_read_async(mirisdr_dev_t* dev, mirisdr_read_async_cb_t callback, void* context, uint32_t,
                       uint32_t length) {
    const auto deliver = [&](auto samples) {
        // A silent receiver gives no samples. Skipping the callback still returns to the loop,
        // where a cancel is noticed.
        if (!samples.empty())
            callback(reinterpret_cast<unsigned char*>(samples.data()), length, context);
    };
    return dev->read.run([&] {
        dev->bytes ? deliver(dev->tuner.take<std::int8_t>(length / 2, 20))
                   : deliver(dev->tuner.take<std::int16_t>(length / 4, 5000));
    });
}
