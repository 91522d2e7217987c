#pragma once

namespace nivora {

// The layout in pixels. It changes only while the screen thread is paused.
inline int bg_first_x = 0;  ///< the column of the first spectrum point
inline int bg_last_x = 0;   ///< the last column of spectrum and waterfall
inline int bg_scale_x1 = 0; ///< the frequency scale runs between the zoom buttons
inline int bg_scale_x2 = 0;
inline int bg_freq_box_x1 = 0; ///< the box for the listening frequency
inline int bg_freq_box_x2 = 0;
inline int bg_freq_box_y = 0;

/// Reads par_<mode>_bg, makes the window and sets up the chain from the first mixer to the audio.
void init_bg();
/// Writes par_<mode>_bg.
void save_bg();
void make_bg(bool redraw);

void mouse_on_bg();
void help_on_bg();

// The BFO marks and read-out. Around a change of bg.bfo_freq: clear, change, show.
void clear_bg_bfo_marks();
void show_bg_bfo();

// For the screen thread.
void restart_bg_waterfall();
/// Draws every line that the third FFT has made since the last call.
void draw_bg_waterfall_lines();
void repaint_bg_waterfall();
void draw_bg_spectrum();
void draw_bg_keying_strip();
/// With `all` false, only the waterfall's buttons.
void show_bg_buttons(bool all);
void show_bg_wheel_step();
void show_bg_output_level();

} // namespace nivora
