#pragma once

#include "hardware/libraries/bound_library.h"

#include <cstdint>

namespace nivora {

/// The beginning of the library's record, which is all that we read of it.
struct Soft66Device {
    std::int32_t model;
    std::uint32_t unused;
    std::uint32_t lowest_hz;
    std::uint32_t highest_hz;
};

/// The calls that give a number give a negative one on failure.
struct Soft66Library : BoundLibrary {
    Soft66Library() : BoundLibrary("soft66.so") {}

    using New = Soft66Device*();
    using SetFrequency = int(Soft66Device*, int hz, int first_call);
    using Open = int(Soft66Device*, std::intptr_t, std::intptr_t, std::intptr_t);
    using Free = void(Soft66Device*);

    New* soft66_new = entry<New>("soft66_new");
    SetFrequency* soft66_set_frequency = entry<SetFrequency>("soft66_set_frequency");
    Open* soft66_open_device = entry<Open>("soft66_open_device");
    Free* soft66_free = entry<Free>("soft66_free");
};

} // namespace nivora
