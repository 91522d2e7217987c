#pragma once

#include "core/platform/wave_device.h"
#include "streams/sound/snd.h"

#include <initializer_list>

// Streams that run while other devices are chosen, so that only devices that work together are taken.
namespace nivora {

/// Samples come from a sound card, rather than from a receiver, a plug-in or the network.
bool rx_input_is_soundcard();

/// Opens the input that `ui` describes and closes it again. PortAudio's verdict is in rxad_open_error.
WaveError try_rx_input();

/// Runs each stream on a thread of its own, in that order; RXAD only if it is a sound card.
/// At the first failure it tells the operator, ends the tests and returns false.
bool start_sound_tests(std::initializer_list<SoundRole> roles);

/// Ends whichever tests run, the last started first.
void end_sound_tests();

} // namespace nivora
