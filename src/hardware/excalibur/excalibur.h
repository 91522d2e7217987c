#pragma once

// The Excalibur.
namespace nivora {

void excalibur_setup();
int excalibur_show_parms(int& row);
void excalibur_input();

} // namespace nivora
