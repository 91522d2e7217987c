#pragma once

// OpenHPSDR hardware. Only the discovery request is there: nothing is received.
namespace nivora {

void openhpsdr_setup();
int openhpsdr_show_parms(int& row);
void openhpsdr_input();

} // namespace nivora
