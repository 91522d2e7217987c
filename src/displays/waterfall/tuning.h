#pragma once

namespace nivora {

/// What a tuning step moves: the values of the baseband window's arrow mode.
enum TuningStepMode { STEP_TUNING, STEP_PASSBAND, STEP_BFO };

/// Moves the main frequency by `delta` Hz without restarting the mixer, the BFO the other way, or both.
void step_mix1_freq(double delta, int mode);

/// Steps of the mouse wheel or the arrow keys, upward when positive.
void mouse_wheel_tune(int steps);

} // namespace nivora
