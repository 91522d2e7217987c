#pragma once

// One run of a mode, on the main-menu thread. It leaves mode_result, and the receive buffers, to the caller.
namespace nivora {

void run_rx_mode(); ///< the seven ordinary receive modes
void run_radar_mode();
void run_tune_mode();
void run_soundcard_test();
void run_txtest_mode();

} // namespace nivora
