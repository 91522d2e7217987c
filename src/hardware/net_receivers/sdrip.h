#pragma once

// The SDR-IP, alone or as a pair, and the CloudIQ, which is driven like a single SDR-IP.
namespace nivora {

void cloudiq_setup();
int cloudiq_show_parms(int& row);
void cloudiq_input();

void sdrip_setup();
int sdrip_show_parms(int& row);
void sdrip_input();

} // namespace nivora
