#pragma once

// The FunCube Dongle Pro+: its tuner over USB HID, and its control window.
namespace nivora {

/// At the start of a run with live input, after the other windows.
void open_fcd();

void set_fcd_frequency();
void set_fcd_gain();
void fcd_setup();

/// A press in the window of type WINTYPE_FCDPP.
void mouse_on_fcdgr();

} // namespace nivora
