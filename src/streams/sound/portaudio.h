#pragma once

#include "core/base/shared.h"

// The PortAudio library, which is loaded only while a stream is set to use it.
namespace nivora {

inline Shared<bool> portaudio_started;

/// Starts the library when a stream uses it and ends it when none does. False when that failed.
bool update_portaudio();
/// Ends the library at the end of the program.
void pa_terminate();

} // namespace nivora
