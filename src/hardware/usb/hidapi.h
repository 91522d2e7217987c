/*
 * Binds the hidapi calls from the hidraw library at run time and shuts hidapi down on destruction.
 */
#pragma once

#include "hardware/libraries/bound_library.h"

#include <hidapi/hidapi.h>

namespace nivora {

struct Hidapi : BoundLibrary {
    Hidapi() : BoundLibrary("libhidapi-hidraw.so.0") {}
    ~Hidapi() {
        // `hid_exit` comes from the library itself, so it is called only if binding succeeded.
        if (usable())
            hid_exit();
    }
    NIVORA_REQUIRED(hid_exit);
    NIVORA_REQUIRED(hid_enumerate);
    NIVORA_REQUIRED(hid_free_enumeration);
    NIVORA_REQUIRED(hid_open);
    NIVORA_REQUIRED(hid_open_path);
    NIVORA_REQUIRED(hid_write);
    NIVORA_REQUIRED(hid_read_timeout);
    NIVORA_REQUIRED(hid_close);
};

} // namespace nivora
