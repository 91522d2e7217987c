#pragma once

#include "hardware/libraries/bound_library.h"

#include <ftdi.h>

namespace nivora {

struct Libftdi : BoundLibrary {
    Libftdi() : BoundLibrary("libftdi.so.1") {}
    NIVORA_REQUIRED(ftdi_write_data);
    NIVORA_REQUIRED(ftdi_set_baudrate);
    NIVORA_REQUIRED(ftdi_set_bitmode);
    NIVORA_REQUIRED(ftdi_read_data);
    NIVORA_REQUIRED(ftdi_free);
    NIVORA_REQUIRED(ftdi_usb_find_all);
    NIVORA_REQUIRED(ftdi_get_error_string);
    NIVORA_REQUIRED(ftdi_new);
    NIVORA_REQUIRED(ftdi_usb_open);
    NIVORA_REQUIRED(ftdi_init);
    NIVORA_REQUIRED(ftdi_write_data_set_chunksize);
    NIVORA_REQUIRED(ftdi_deinit);
    NIVORA_REQUIRED(ftdi_read_pins);
    NIVORA_REQUIRED(ftdi_usb_close);
    NIVORA_REQUIRED(ftdi_usb_get_strings);
    NIVORA_REQUIRED(ftdi_usb_open_dev);
    NIVORA_REQUIRED(ftdi_list_free);
};

/// Null until load_ftdi_library has succeeded.
inline std::unique_ptr<Libftdi> libftdi;

/// True when libftdi is loaded, now or before; false after the failure screen.
[[nodiscard]] bool load_ftdi_library();

/// For the end of the program.
void unload_ftdi_library();

} // namespace nivora
