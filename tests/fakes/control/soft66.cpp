// The Soft66 library, with a receiver for 0.5 to 70 MHz.
#include "workbench.h"

#include <array>
#include <cstdint>

using Record = std::array<std::uint32_t, 4>;

extern "C" {

Record* soft66_new() {
    // The last two words bound the tuning range in hertz, 500000 being 0.5 MHz. The caller owns
    // the record until soft66_free deletes it.
    return new Record{3, 0, 500000, 70000000};
}

void soft66_free(Record* record) {
    delete record;
}

int soft66_open_device(Record*, std::intptr_t, std::intptr_t, std::intptr_t) {
    return workbench::is_set("unplugged") ? -1 : 0;
}

int soft66_set_frequency(Record*, int hz, int first_call) {
    workbench::log("soft66 %d %d", hz, first_call);
    return 0;
}
}
