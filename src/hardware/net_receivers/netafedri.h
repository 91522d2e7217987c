#pragma once

// The Afedri-NET.
namespace nivora {

void netafedri_setup();
int netafedri_show_parms(int& row);
void netafedri_input();

} // namespace nivora
