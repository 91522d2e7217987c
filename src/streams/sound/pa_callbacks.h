#pragma once

#include <portaudio.h>

#include <cstdint>

// They run on PortAudio's own thread, so they never wait, allocate or draw.
namespace nivora {

/// The callbacks' user data. The output format may change while a stream in the old one is still playing.
struct PaFrameLayout {
    int frame_bytes;
    std::uint8_t silence;
};

PaStreamCallback pa_rxad_callback;
PaStreamCallback pa_rxda_callback;
PaStreamCallback pa_txad_callback;
PaStreamCallback pa_txda_callback;

} // namespace nivora
