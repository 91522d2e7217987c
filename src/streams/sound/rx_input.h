#pragma once

#include "core/platform/wave_device.h"

// The receiver's input from one or two sound cards.
namespace nivora {

enum class OnFailure { FATAL, TELL_CALLER };

/// Opens the input with the block sizes in snd[RXAD]. A PortAudio failure is left in rxad_open_error.
WaveError open_rxad(OnFailure on_failure = OnFailure::FATAL);
void close_rxad();

/// The body of THREAD_RXAD.
void rxad_sound_thread();

} // namespace nivora
