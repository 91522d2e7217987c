#pragma once

// The receiver half of the bladeRF.
namespace nivora {

/// Run by the Sys command thread after each retuning, while the input thread waits.
void bladerf_dc_calibration();

void bladerf_setup();
int bladerf_show_parms(int& row);
void bladerf_input();

} // namespace nivora
