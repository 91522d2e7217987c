#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"

// The one place where a change of `fg.gain` or `fg.center_freq` reaches the radio. Control hardware is
// told at once, on the caller's thread; a receiver's input thread watches a counter and does it itself.
namespace nivora {

inline Shared<int> rx_gain_counter; ///< moves with every gain that a receiver is to be sent
inline Shared<int> rx_freq_counter; ///< likewise for the centre frequency

/// Hz by which the hardware's frequency steps make it miss `fg.center_freq`. Written by whoever tunes it.
inline Shared<float> hardware_freq_error;

/// Fits `fg.gain` and `fg.gain_inc` to the steps of the hardware and sends the gain.
void set_hardware_gain();

/// Sends `fg.center_freq`, settles the passband direction and brings the frequency scale up to date.
void set_hardware_frequency();

/// Sets the passband direction from that of the hardware (+1 or -1) and of any converter ahead of it.
void set_passband_direction(int hardware_direction);

/// Shows `fg.gain` again after the hardware, not the user, has changed it.
inline Hook<void()> redraw_gain;

} // namespace nivora
