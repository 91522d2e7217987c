#pragma once

#include "app/sound_setup/page.h"
#include "app/sound_setup/questions.h"

// The parts of the RX set-up screen.
namespace nivora {

// Bits of ui.converter_mode.
inline constexpr int CONVERTER_IN_USE = 1;
inline constexpr int CONVERTER_UP = 2;
inline constexpr int CONVERTER_LO_BELOW = 4;

/// The name of the network stream that is received.
const char* net_rx_format_name();

/// Describes the input, the output and the converter on a cleared screen, and forgets devices that are gone.
Page show_rx_setup(const WaveDeviceQuery& query = {});

/// The audio can still be recorded and sent, in any format.
void disable_rx_output();

/// Lets the operator choose the input. The output and the transmitter's devices must then be chosen anew.
void choose_rx_input();

} // namespace nivora
