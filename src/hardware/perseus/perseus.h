#pragma once

// The Perseus.
namespace nivora {

void perseus_setup();
int perseus_show_parms(int& row);
void perseus_input();

} // namespace nivora
