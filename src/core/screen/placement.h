#pragma once

#include "core/screen/graph_window.h"

// The rules that keep a window on the screen and off the other windows.
namespace nivora {

/// Gives the window exactly that size.
void fix_window_size(WindowRect& window, WindowSize size);

/// Moves the window whole onto the screen; only a window larger than the screen is cut.
void shift_window_onto_screen(WindowRect& window);

/// Gives the window at least that size.
void check_window_size(WindowRect& window, WindowSize min_size);

/// Where the two overlap, draws back the edge of `window` that costs it the least area.
void push_window_off(WindowRect& window, const WindowRect& other, WindowSize min_size);

/// `check_window_size`, then `push_window_off` every other shown window.
void place_window(WindowRect& window, WindowSize min_size);

bool windows_overlap(const WindowRect& one, const WindowRect& other);

/// Where the processor load stands, at the start of the screen's last text row. Windows keep off it as off
/// one another.
WindowRect load_line_box();

/// Whether the place overlaps a shown window other than `except`, or the load line.
bool overlaps_a_window(const WindowRect& place, const WindowRect* except = nullptr);

/// Moves a window of fixed size, whole, to the nearest place on the screen where it overlaps no other shown
/// window. Where there is no such place it stays.
void move_window_off(WindowRect& window);

} // namespace nivora
