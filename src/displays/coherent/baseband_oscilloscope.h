#pragma once

// The oscilloscope on the right of the screen that shows the signals of the coherent detector, the AGC and
// the Morse decoder. Its calls run on the screen thread, or with that thread paused.
namespace nivora {

/// Scrolls in the samples of one step of the second mixer.
void show_cg_oscill();

/// Moves the picture by `samples` and redraws all of it.
void step_cg_oscill(int samples);

/// Erases the traces; the next steps begin a new picture.
void restart_cg_oscill();

} // namespace nivora
