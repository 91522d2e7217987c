#pragma once

#include "core/platform/processor.h"
#include "core/threads/slots.h"

namespace nivora {

struct SlotTraits {
    const char* name;
    Priority priority;
    EventNumber wake_event;
    /// Sits inside a receiver's library until its input thread lets it out, so a kill does not command it.
    bool library_starter = false;
};

const SlotTraits& slot_traits(ThreadSlot slot);

} // namespace nivora
