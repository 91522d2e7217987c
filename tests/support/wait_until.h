#pragma once

#include "core/platform/clock.h"

namespace nivora {

/// False when the condition has not come about within half a minute.
template <class Condition>
[[nodiscard]] bool wait_until(Condition condition) {
    for (const double deadline = nvr_current_time() + 30; !condition(); nvr_sleep(1000))
        if (nvr_current_time() > deadline)
            return false;
    return true;
}

} // namespace nivora
