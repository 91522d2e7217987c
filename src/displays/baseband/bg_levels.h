#pragma once

#include "core/base/shared.h"
#include "displays/common/noise_levels.h"

// The baseband window's spectrum and waterfall follow the noise floor until the operator sets a level of
// his own, and again after a right click on that control.
namespace nivora {

inline Shared<bool> bg_spectrum_follows{true};
inline Shared<bool> bg_waterfall_follows{true};

} // namespace nivora
