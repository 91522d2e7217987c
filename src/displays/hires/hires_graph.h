#pragma once

#include "core/base/shared.h"

// The high-resolution graph: the second FFT around the listening frequency, one bin a pixel, and the
// controls of the noise blanker. It exists only while the second FFT is on.
namespace nivora {

inline Shared<bool> hg_shown;

/// Reads the window's record and makes the window. After init_wg.
void init_hg();

/// Frees the window's memory at the end of a run.
void free_hg();

/// Wideband thread: a press of the left button.
void mouse_on_hg();
void help_on_hg();

/// Has the curve summed anew from the stored transforms. Any thread.
void make_hg_average();

// The screen thread's share.
void draw_hg_spectrum();
void make_hg_db_scale();
void make_hg_freq_scale();
void draw_hg_afc_marker();
void show_hg_level_bars();
/// Makes the next show_hg_level_bars draw both bars whole.
void forget_hg_level_bars();
void show_hg_map65_buttons();
void show_sellim_buttons();
void show_input_levels();
void draw_timf2_display();

} // namespace nivora
