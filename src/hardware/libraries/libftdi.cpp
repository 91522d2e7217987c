#include "hardware/libraries/libftdi.h"

namespace nivora {

bool load_ftdi_library() {
    if (!libftdi)
        libftdi = load_library<Libftdi>();
    return libftdi != nullptr;
}

void unload_ftdi_library() {
    libftdi.reset();
}

} // namespace nivora
