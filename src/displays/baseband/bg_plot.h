#pragma once

// The lower half of the baseband window: dB grid, filter curves, marks, spectrum and output gain.
// These run with the screen thread paused.
namespace nivora {

/// Derives the dB scale from `bg` and the height of the spectrum.
void lay_out_bg_plot();

/// Draws grid, filter and marks afresh, with their read-outs.
void paint_bg_plot();

/// Draws the bar for bg.output_gain and the dB figures on it; empty while the output is muted.
void show_output_gain_bar();

/// The gain for which the bar reaches up to row `y`: the mode's default in the middle, 60 dB less at the foot
/// and 60 dB more at the top.
float output_gain_at_row(int y);
bool on_output_gain_bar(int x, int y);

} // namespace nivora
