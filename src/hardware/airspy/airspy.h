#pragma once

// The Airspy, alone or as a pair that makes a two-channel receiver.
namespace nivora {

/// The passband direction of the input that `ui` describes: real sampling may reverse it.
int airspy_direction();

void airspy_setup();
int airspy_show_parms(int& row);
void airspy_input();

} // namespace nivora
