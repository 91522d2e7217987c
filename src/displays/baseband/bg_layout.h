#pragma once

#include "core/params/bg.h"
#include "core/screen/text.h"
#include "displays/baseband/baseband_window.h"

// Where things lie in the baseband window.
namespace nivora {

inline constexpr int BG_MIN_COLUMNS = 36;
inline constexpr int BG_MIN_ROWS = 8;
inline constexpr int MAX_PIXELS_PER_POINT = 16;

inline int bg_xpixels() {
    return bg_last_x - bg_first_x + 1;
}

// As the window was last made; while an edge is being dragged, `bg` is ahead of them.
inline int bg_left = 0;
inline int bg_spectrum_top = 0;
inline int bg_spectrum_bottom = 0;
inline int bg_readout_y = 0; ///< the top of the text in the last row

/// The marks that can be dragged. Each has a fifth of the spectrum's height, in this order from the top.
/// The BFO has three, at its offset and at a tenth and a hundredth of it, so one is always within reach.
enum Mark { MARK_FLAT, MARK_CURVED, MARK_BFO, MARK_BFO_TENTH, MARK_BFO_HUNDREDTH, MARK_COUNT };

/// Sets the values above from `bg`.
void measure_bg_window();

/// The two digits of the mouse wheel's step stand at the right, under the frequency scale, where the
/// waterfall has room for them; the last row of the lower one.
bool bg_wheel_step_shown();
int bg_wheel_step_bottom();

bool mark_in_use(Mark mark);
/// The first row of the mark's band; for MARK_COUNT, the spectrum's last row.
int mark_top(int mark);
int mark_x(Mark mark);

/// The filter's marks have a square-root scale, on which the full width is half the third FFT.
int bin_to_mark_x(int bins);
int mark_x_to_bins(int x);

/// The BFO frequency that puts the mark in column `x`.
double bfo_for_mark_at(Mark mark, int x);

/// Hz from the listening frequency.
double offset_at_column(int x);

} // namespace nivora
