#pragma once

#include "core/params/window_rect.h"

#include <string_view>

// The status and error lines of the main waterfall, and the help that F1 gives on each. Any thread.
namespace nivora {

/// Remembers the line that has been written into `box`, in place of any line on its rows.
void remember_wg_message(const WindowRect& box, std::string_view text);

/// The help of the line at that pixel, or NO_HELP.
int wg_message_help_at(int x, int y);

/// The window has been made anew and its lines are gone.
void forget_wg_messages();

} // namespace nivora
