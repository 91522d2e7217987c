#pragma once

#include "core/base/shared.h"

namespace nivora {

/// A receiver's input thread is opening its device. It waits for one to be connected for as long as that
/// takes, and reads no keys meanwhile.
inline Shared<bool> receiver_awaited;

} // namespace nivora
