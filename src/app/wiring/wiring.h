#pragma once

// Lower layers reach higher ones through hooks and tables: thread entries, Sys requests, redraw handlers.
// Each of these functions connects those of one area. They run once, before any thread starts.
namespace nivora {

void wire_app();
void wire_recording();
void wire_network();
void wire_sound();
void wire_wideband();
void wire_blanker();
void wire_calibration();
void wire_narrowband();
void wire_afc();
void wire_displays();
void wire_receivers();
void wire_control_hardware();
void wire_transmitter();

inline void wire_everything() {
    wire_app();
    wire_recording();
    wire_network();
    wire_sound();
    wire_wideband();
    wire_blanker();
    wire_calibration();
    wire_narrowband();
    wire_afc();
    wire_displays();
    wire_receivers();
    wire_control_hardware();
    wire_transmitter();
}

} // namespace nivora
