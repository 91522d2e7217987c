// libftdi, with the chip of an Elektor receiver. Each write is logged as its length and the pins it leaves.
#include "workbench.h"

#include <ftdi.h>

namespace {

unsigned char pins = 0x80;
bool is_open = false;

} // namespace

int ftdi_usb_open(ftdi_context*, int vendor, int product) {
    if (is_open || vendor != 0x0403 || product != 0x6001 || workbench::is_set("unplugged"))
        return -3;
    is_open = true;
    return 0;
}

int ftdi_usb_close(ftdi_context*) {
    // The pins keep their state, so a program that closes and reopens the chip reads back what it
    // wrote last. Until this call a second open fails.
    is_open = false;
    return 0;
}

int ftdi_read_pins(ftdi_context*, unsigned char* state) {
    *state = pins;
    return 0;
}

int ftdi_write_data(ftdi_context*, unsigned char* states, int count) {
    // The glitch is used up by this one write, which fails before pins or log change; a retry goes
    // through.
    if (workbench::glitch())
        return -1;
    // Of several states written in a row the last one stays on the pins, so count must be at least
    // 1: writing 01 03 logs "ftdi 2 03".
    pins = states[count - 1];
    workbench::log("ftdi %d %02x", count, pins);
    return count;
}

char* ftdi_get_error_string(ftdi_context*) {
    static char text[] = "no such device";
    return text;
}

// clang-format off
int ftdi_init(ftdi_context*) { return 0; }
void ftdi_deinit(ftdi_context*) {}
int ftdi_set_baudrate(ftdi_context*, int) { return 0; }
int ftdi_set_bitmode(ftdi_context*, unsigned char, unsigned char) { return 0; }
int ftdi_write_data_set_chunksize(ftdi_context*, unsigned) { return 0; }
int ftdi_read_data(ftdi_context*, unsigned char*, int) { return -1; }
ftdi_context* ftdi_new() { return nullptr; }
void ftdi_free(ftdi_context*) {}
int ftdi_usb_find_all(ftdi_context*, ftdi_device_list**, int, int) { return -1; }
int ftdi_usb_get_strings(ftdi_context*, struct usb_device*, char*, int, char*, int, char*, int) { return -1; }
int ftdi_usb_open_dev(ftdi_context*, struct usb_device*) { return -1; }
void ftdi_list_free(ftdi_device_list**) {}
