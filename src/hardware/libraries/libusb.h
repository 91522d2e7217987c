#pragma once

#include "hardware/libraries/bound_library.h"

#include <libusb-1.0/libusb.h>
#include <usb.h>

// The two generations of libusb. Each user keeps the pointer that its load gave for as long as it has a
// device open, so one user's close never takes the library from under another.
namespace nivora {

inline constexpr const char* LIBUSB0_FILE = "libusb-0.1.so.4";
inline constexpr const char* LIBUSB1_FILE = "libusb-1.0.so.0";

struct Libusb0 : BoundLibrary {
    Libusb0() : BoundLibrary(LIBUSB0_FILE) {}
    NIVORA_REQUIRED(usb_strerror);
    NIVORA_REQUIRED(usb_init);
    NIVORA_REQUIRED(usb_find_busses);
    NIVORA_REQUIRED(usb_find_devices);
    NIVORA_REQUIRED(usb_get_busses);
    NIVORA_REQUIRED(usb_close);
    NIVORA_REQUIRED(usb_control_msg);
    NIVORA_REQUIRED(usb_open);
};

struct Libusb1 : BoundLibrary {
    Libusb1() : BoundLibrary(LIBUSB1_FILE) {}
    NIVORA_REQUIRED(libusb_init);
    NIVORA_REQUIRED(libusb_control_transfer);
    NIVORA_REQUIRED(libusb_get_string_descriptor_ascii);
    NIVORA_REQUIRED(libusb_close);
    NIVORA_REQUIRED(libusb_open);
    NIVORA_REQUIRED(libusb_get_device_list);
    NIVORA_REQUIRED(libusb_get_device_descriptor);
    NIVORA_REQUIRED(libusb_free_device_list);
    NIVORA_REQUIRED(libusb_alloc_transfer);
    NIVORA_REQUIRED(libusb_submit_transfer);
    NIVORA_REQUIRED(libusb_handle_events_timeout);
    NIVORA_REQUIRED(libusb_free_transfer);
    NIVORA_REQUIRED(libusb_cancel_transfer);
    NIVORA_OPTIONAL(libusb_exit);
};

inline std::unique_ptr<Libusb0> load_libusb0_library(bool report) {
    return load_library<Libusb0>(report);
}

inline std::unique_ptr<Libusb1> load_libusb1_library(bool report) {
    return load_library<Libusb1>(report);
}

/// Reads a string descriptor into `text`, at most `max_length` characters, with '?' for any beyond
/// Latin-1. Gives the number of characters (0 if the reply is no string) or the library's negative code.
int usb0_get_string(const Libusb0& usb, usb_dev_handle* handle, int index, int language, std::string& text,
                    int max_length = 255);

/// The values of "Libusb version" in a parameter file.
enum LibusbVersion { LIBUSB_NOT_CHOSEN = -1, LIBUSB_VERSION_0 = 0, LIBUSB_VERSION_1 = 1 };

/// Asks which of the two `device` is to use. LIBUSB_NOT_CHOSEN when neither can be loaded.
LibusbVersion select_libusb(const std::string& device);

} // namespace nivora
