#pragma once

// The Elektor USB receiver: oscillator, aerial switch, attenuator and preselector behind an FTDI chip.
namespace nivora {

/// At the start of a run with live input, after the other windows. False when the unit does not answer.
[[nodiscard]] bool open_elektor();
/// At the end of any run.
void close_elektor();

void set_elektor_frequency();
void set_elektor_gain();

/// Lets the preselector follow the frequency read-out.
void elektor_freq_update(double listening_freq_khz);

void elektor_setup();

} // namespace nivora
