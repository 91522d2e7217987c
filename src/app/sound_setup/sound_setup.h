#pragma once

#include "streams/sound/snd.h"

#include <string>

// What the menus and the transmitter use of the sound set-up screens. Rows are text rows.
namespace nivora {

/// The two set-up screens; they run on the Sys thread.
void set_rx_io();
/// Whether `set_rx_io` was left with another set-up than it began with, beyond the ranges that it gives a
/// disabled output as it shows it. Written on the Sys thread before the request is done.
inline bool rx_setup_changed = false;
/// The TX hardware screen. `from_tx_menu`: X leads back to the TX menu rather than to the main menu.
void set_tx_io(bool from_tx_menu);

void ask_tx_enable();

/// One line that names the receiver's input. With QMK hardware it also prepares the port polling.
std::string rx_input_description();

/// Lists the standard rates that a PortAudio device takes and returns the operator's choice.
int pa_select_rate(int device, SoundRole role, int& row);

} // namespace nivora
