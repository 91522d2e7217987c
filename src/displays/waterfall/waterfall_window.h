#pragma once

#include "core/params/wg.h"

#include <string_view>

// The main waterfall window: the waterfall above, the averaged spectrum below, on one frequency axis.
namespace nivora {

/// Reads par_<mode>_wg and makes the window. Sets `mode_result` if the first FFT is too small to be shown.
void init_wg();

/// Lays the window out afresh from `wg`, which discards the picture.
void make_wg(bool erase);

/// Writes a warning again and again down the middle of the window.
void wg_column_text(std::string_view text);

} // namespace nivora
