#pragma once

// A USB board with an Si570 as the local oscillator; some firmware also has a PTT line and a key input.
namespace nivora {

/// "RX passband direction" and "TX passband direction" of par_si570, which they read while no board is open.
int si570_rx_direction();
int si570_tx_direction();

/// Tunes to `fg.center_freq`. Like the next two, it first waits for a board if none is open.
void set_si570_frequency();

/// Applies `si570_tx_state`. A switch to receive reaches an open board even when the program is being killed.
void si570_switch_frequency();

/// Sets an open board to receive, even while another thread is stuck with the lock.
void si570_force_receive();

/// Sets `hand_key_state`.
void si570_read_key();

/// Releases the PTT and closes the board. Does nothing when none is open.
void close_si570();

void si570_setup();
void si570_tx_setup();

} // namespace nivora
