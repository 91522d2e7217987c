#pragma once

// The ways in which the operator moves the listening frequencies.
namespace nivora {

/// The left button is held in the main waterfall window: the main frequency follows the pointer.
void wg_tune_action();

/// That button has been released.
void finish_tuning();

/// A right click gives up the listening frequencies under the pointer, or else adds one there.
void add_or_remove_listening_row();

/// Moves the main frequency by `delta` Hz without restarting the mixer, the BFO the other way, or both,
/// as `mode`, an ArrowMode, says. The AFC keeps the frequency to itself.
void step_mix1_freq(double delta, int mode);

/// Steps of the mouse wheel or the arrow keys, upward when positive.
void mouse_wheel_tune(int steps);

} // namespace nivora
