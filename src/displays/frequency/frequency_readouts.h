#pragma once

// The scales and numbers that depend on the dial frequency. Screen thread.
namespace nivora {

void make_wg_freq_scale();
void make_bg_freq_scale();

/// Writes the centre frequency and redraws everything that moves with it.
void show_center_freq();

/// Writes the main listening frequency into its box in the baseband window and sets `listening_freq_khz`.
void show_listening_freq();

} // namespace nivora
