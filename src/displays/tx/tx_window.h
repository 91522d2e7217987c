#pragma once

// The TX window `tg`: frequency, attenuation, processor file, mute times and the output switch.
namespace nivora {

void init_tg();

/// Writes the fields. The screen thread calls it for redraw_tg.
void show_tx_status();

/// The space bar: transmit where the receiver listens. Does nothing unless the window is open.
void tg_freq_from_rx();

} // namespace nivora
