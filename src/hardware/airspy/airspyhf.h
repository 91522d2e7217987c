#pragma once

#include "core/base/shared.h"

// The Airspy HF+.
namespace nivora {

/// The listening frequency, in Hz from the spectrum's low edge, for which the I/Q balance was last aimed.
inline Shared<float> airspyhf_iq_point_freq;

/// The open receiver sets its own gain. Written by its input thread.
inline Shared<bool> airspyhf_agc_on;

/// Aims the I/Q balance anew when the main listening frequency (Hz) has moved far enough.
/// Any thread may call it at any time: without an open Airspy HF+ it does nothing.
void airspyhf_follow_listening_freq(double listening_hz);

void airspyhf_setup();
int airspyhf_show_parms(int& row);
void airspyhf_input();

} // namespace nivora
