#pragma once

#include "core/screen/mouse.h"

namespace nivora {

/// A press in the baseband window that hit no button: on the waterfall, a mark or the gain bar.
MouseAction mouse_on_bg(MousePress press);

int help_on_bg(int x, int y);

} // namespace nivora
