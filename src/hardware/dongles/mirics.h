#pragma once

// Dongles built on the Mirics chip set.
namespace nivora {

void mirics_setup();
int mirics_show_parms(int& row);
void mirics_input();

} // namespace nivora
