#pragma once

#include "core/base/shared.h"

// The high-resolution graph: the second FFT around the listening frequency, one bin a pixel, and the
// controls of the noise blanker. It exists only while the second FFT is on.
namespace nivora {

inline Shared<bool> hg_shown;

/// Reads the window's record and makes the window. After init_wg.
void init_hg();

/// Has the curve summed anew from the stored transforms. Any thread.
void make_hg_average();

/// The bin of the second FFT in that screen column. Any thread.
int hg_bin_at(int x);

// The screen thread's share.
void draw_hg_spectrum();
/// Redraws everything between the frequency scale and the level bars.
void make_hg_db_scale();
void make_hg_freq_scale();
void draw_hg_afc_marker();
/// The two S/N bars in the left margin, whole.
void show_hg_level_bars();
void show_hg_map65_buttons();
void show_sellim_buttons();
/// The noise level, the blanker's limits and how much it takes.
void show_input_levels();
void draw_timf2_display();

} // namespace nivora
