#pragma once

#include "core/screen/colours.h"
#include "narrowband/morse/morse.h"

#include <string_view>

// The baseband window: the spectrum and waterfall around the listening frequency, with the filter drawn
// over them, and the controls of everything from there to the loudspeaker.
namespace nivora {

// The layout in pixels. It changes only while the screen thread is paused.
inline int bg_first_x = 0;  ///< the column of the first spectrum point
inline int bg_last_x = 0;   ///< the last column of spectrum and waterfall
inline int bg_scale_x1 = 0; ///< the frequency scale runs between the zoom buttons
inline int bg_scale_x2 = 0;
inline int bg_freq_box_x1 = 0; ///< the box for the listening frequency
inline int bg_freq_box_x2 = 0;
inline int bg_freq_box_y = 0;

/// Reads par_<mode>_bg, makes the window and sets up the chain from the third FFT to the audio.
void init_bg();
/// Writes par_<mode>_bg. Any thread.
void save_bg();
/// Moves the BFO marks and read-out to bg.bfo_freq. Any thread.
void show_bg_bfo();

// For the narrowband thread.
/// Puts the output request into effect and makes the window, and with it the chain, anew.
void make_bg();
/// Builds and draws the filter that `bg` asks for.
void make_bg_filter();
/// The right button, held in the waterfall, tunes towards the pointer: the farther out, the faster.
void tune_by_bg_pointer();

// For the screen thread.
void restart_bg_waterfall();
/// Draws every line that the third FFT has made since the last call.
void draw_bg_waterfall_lines();
void repaint_bg_waterfall();
void draw_bg_spectrum();
void draw_bg_keying_strip();
/// The Morse decoder's marks, inside the spectrum under the keying strip. Narrowband thread.
void draw_cw_mark(CwMark mark, std::string_view text, Colour colour);
void show_bg_buttons();
void show_bg_wheel_step();
void show_bg_output_level();

} // namespace nivora
