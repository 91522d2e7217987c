#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

/// The EME window, as stored in par_<mode>_eg. Its controls run on the narrowband thread.
struct EmeRecord : WindowRect {
    int minim = 1; ///< 1 folds the window into a small square
};

inline EmeRecord eg;

/// The window is unfolded and wants the moon's position every few seconds.
inline Shared<bool> eg_full;

/// When the narrowband thread last asked for the moon's position; 0 makes it ask at once.
inline double moon_request_time = 0;

} // namespace nivora
