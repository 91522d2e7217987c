#pragma once

#include "streams/sound/snd.h"

// The four streams on PortAudio, whose callbacks move the samples.
namespace nivora {

// Each opens and starts its stream with the block size in `snd`, and leaves the outcome in the stream's
// open error. A stream that is open already stays as it is.
bool pa_open_rxad();
bool pa_open_rxda();
bool pa_open_txad();
bool pa_open_txda();

/// Does nothing unless the stream is open through PortAudio.
void pa_close_stream(SoundRole role);

/// Returns when no callback that began earlier is still reading daout.
void await_rxda_callback();

} // namespace nivora
