#pragma once

// An Afedri SDR on USB: the samples come through a sound card, the commands go as HID reports.
namespace nivora {

void open_afedriusb();
void close_afedriusb();

void set_afedriusb_frequency();
void set_afedriusb_gain();
void afedriusb_setup();

} // namespace nivora
