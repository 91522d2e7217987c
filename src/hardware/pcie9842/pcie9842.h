#pragma once

// The PCIe-9842 digitizer card as a direct-sampling receiver.
namespace nivora {

void pcie9842_setup();
int pcie9842_show_parms(int& row);
void pcie9842_input();

} // namespace nivora
