#pragma once

// The FunCube Dongle Pro+: its tuner over USB HID, and its control window.
namespace nivora {

/// At the start of a run with live input, after the other windows.
void open_fcd();
/// At the end of any run.
void close_fcd();

void set_fcd_frequency();
void set_fcd_gain();
void fcd_setup();

} // namespace nivora
