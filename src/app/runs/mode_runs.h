#pragma once

// One run of a mode, on the main-menu thread. It leaves mode_result, and the receive buffers, to the caller.
namespace nivora {

void run_rx_mode(); ///< the seven ordinary receive modes
void run_radar_mode();
void run_tune_mode();
void run_soundcard_test();
void run_txtest_mode();

/// ANALOG HARDWARE TUNE needs a particular input. False, after saying so, when this one does not suit it.
bool tune_mode_accepts_input();

} // namespace nivora
