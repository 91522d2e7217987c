/*
 * Tells whether screen_windows() holds a window of the given type.
 */
#pragma once

#include "core/screen/graph_window.h"

namespace nivora {

inline bool window_shown(WindowType type) {
    for (const GraphWindow* window : screen_windows())
        if (window->type() == type)
            return true;
    return false;
}

} // namespace nivora
