#pragma once

#include "core/base/shared.h"

// The two boxes in the lower left corner of the screen. The keyboard command thread switches them.
namespace nivora {

/// Key T: the delay times and the load of each thread.
inline Shared<bool> delay_time_display;

/// Key A: the amplitude margins. The stages track their peaks only while it is on.
inline Shared<bool> amplitude_margin_display;

} // namespace nivora
