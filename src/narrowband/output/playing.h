#pragma once

#include "streams/recording/audio_recorder.h"

namespace nivora {

/// Plays the baseband from baseb_da_read_index on, for as long as THREAD_RXDA is told to run.
/// The device has been opened in `format`, or is disabled.
void play_baseband(const AudioFormat& format);

} // namespace nivora
