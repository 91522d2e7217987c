#pragma once

#include "core/screen/frame_buffer.h"

#include <functional>
#include <mutex>

// The frame buffer's inside, for the text routines and the window thread.
namespace nivora {

/// Guards the pixels, the changed span and the glyphs.
inline std::recursive_mutex screen_lock;

/// The `width` pixels from (x, y) to the right, marked as changed. The caller holds the lock and has
/// checked the place.
std::uint8_t* pixels_for_writing(int x, int y, int width);

/// Shows what `draw` paints on an empty screen, and keeps showing it while the real screen is drawn on
/// unseen.
void show_overlay(const std::function<void()>& draw);
void remove_overlay();

/// Hands the rows that have been refreshed since the last call, or all, to `take`: of each, the pixels from
/// column `x` to the last that changed.
void take_refreshed_rows(bool all,
                         const std::function<void(int y, int x, std::span<const std::uint8_t>)>& take);

/// Called when rows are waiting to be taken.
void on_rows_refreshed(void (*notify)());

} // namespace nivora
