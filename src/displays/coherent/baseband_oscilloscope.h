#pragma once

// The oscilloscope on the right of the screen that shows the signals of the coherent detector, the AGC and
// the Morse decoder. Its calls run on the screen thread, or with that thread paused.
#include <optional>

namespace nivora {

/// Scrolls in the samples of one step of the second mixer.
void show_cg_oscill();

/// Moves the picture by `samples` and redraws all of it.
void step_cg_oscill(int samples);

/// Erases the picture and takes over the sizes of the baseband stage.
void restart_cg_oscill();

/// The leftmost pixel column of the picture, while one is shown.
std::optional<int> cg_oscill_left();

/// At the end of a run, whose picture goes with the rest of the screen.
void forget_cg_oscill();

} // namespace nivora
