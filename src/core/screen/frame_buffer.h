#pragma once

#include "core/base/shared.h"
#include "core/screen/colours.h"

#include <cstdint>
#include <mutex>
#include <span>

// Everything is drawn into one 8-bit image, and `nvr_refresh_screen` shows the rows that have changed.
// x counts from the left and y from the top. Any thread may draw. A figure that would leave the image
// is refused whole, with a line on the console.
namespace nivora {

// Pixels; set at start-up.
inline int screen_width = 0; ///< a multiple of 4
inline int screen_height = 0;
inline int screen_last_xpixel = 0;

/// Counts the clearings of the whole screen, so that what remembers a drawing can tell that it is gone.
inline Shared<unsigned> screen_clear_count;

void create_frame_buffer(int width, int height);

void nvr_set_pixel(int x, int y, Colour colour);
/// For tests and overlays; BLACK outside the image.
Colour nvr_get_pixel(int x, int y);
void nvr_hline(int x1, int y, int x2, Colour colour);
/// Both ends included. A sloping or upright line that leaves the image is a fatal error.
void nvr_line(int x1, int y1, int x2, int y2, Colour colour);
void nvr_fill_box(int x, int y, int width, int height, Colour colour);

// `pixels` holds the box row after row, from the top.
void nvr_get_box(int x, int y, int width, int height, std::span<std::uint8_t> pixels);
void nvr_put_box(int x, int y, int width, int height, std::span<const std::uint8_t> pixels);

/// Moves a box by `rows` (down when positive). The rows it leaves keep their pixels.
void nvr_scroll_box(int x, int y, int width, int height, int rows);

/// Moves the free end of a bar in columns x1 to x2 that hangs down from y_base. Going down paints and
/// going up erases, both end rows included. A negative y_new means y_base.
void update_bar(int x1, int x2, int y_base, int y_old, int y_new, Colour colour);

/// Holds the image for a run of drawing calls, many small ones such as a curve's dots, so that each call
/// finds it held by its own thread instead of taking it anew. Keep the run short: the window waits for it.
[[nodiscard]] std::unique_lock<std::recursive_mutex> hold_screen();

void nvr_mark_screen_changed();
void nvr_refresh_screen();
void nvr_clear_screen();

} // namespace nivora
