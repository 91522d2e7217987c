#pragma once

#include <initializer_list>

// The steps by which a run fills the screen with its windows and opens the hardware behind them.
namespace nivora {

struct SetupStep {
    void (*action)();
    bool wanted = true;
};

/// Takes the wanted steps in order, for as long as the run can go on; tells whether it still can.
bool set_up(std::initializer_list<SetupStep> steps);

/// The main waterfall and the windows of the second FFT, the AFC and the polarization.
void open_wideband_windows();

/// The frequency control, the TX window, the control hardware, the phasing window and the memory line.
void open_station_controls();

void close_control_hardware();

} // namespace nivora
