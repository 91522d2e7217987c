#pragma once

#include "core/base/shared.h"
#include "core/params/ui.h"

#include <array>

// The four sound streams. Each runs through a wave device (ALSA) or through PortAudio.
namespace nivora {

enum SoundRole {
    RXAD, ///< the receiver's A/D converter, into timf1
    RXDA, ///< the loudspeaker, from daout
    TXDA, ///< the transmitter's D/A converter
    TXAD, ///< the microphone
    SOUND_ROLES
};

enum SoundOpenFlag {
    SND_OPEN_BAD_BLOCK = -2, ///< a PortAudio callback met a wrong block size and gave up
    SND_OPEN_CLOSED = -1,
    SND_OPEN_RUN = 1,     ///< set by the stream's user when it is ready for data
    SND_OPEN_IDLE = 2,    ///< the device runs, but no data move
    SND_OPEN_PENDING = 3, ///< waiting for the first PortAudio callback
};

/// A frame is one sample of every channel, and a block is what one transfer moves.
/// The sizes are set before or while the stream opens; the fill figures come from update_snd_fill.
struct SoundStream {
    Shared<int> no_of_blocks;
    Shared<int> used_frames;     ///< queued in the device
    Shared<int> min_used_frames; ///< lowest used_frames since somebody set it to tot_frames
    Shared<int> used_bytes;
    Shared<int> free_frames; ///< may be written without waiting
    Shared<int> free_bytes;
    Shared<int> tot_frames;
    Shared<int> tot_bytes;
    Shared<int> framesize; ///< bytes
    Shared<int> block_bytes;
    Shared<int> block_frames;
    Shared<float> interrupt_rate; ///< blocks per second
    Shared<SoundOpenFlag> open_flag = SND_OPEN_CLOSED;
};

inline std::array<SoundStream, SOUND_ROLES> snd;

/// Seconds that an input block should last; no output block is planned shorter. Set by the sizing.
inline Shared<float> rxad_block_time;

// Bits of ui.native_alsa.
inline constexpr int USE_PA_RXAD = 0x002;
inline constexpr int USE_PA_RXDA = 0x004;
inline constexpr int USE_PA_TXAD = 0x008;
inline constexpr int USE_PA_TXDA = 0x010;
inline constexpr int USE_PA_ANY = USE_PA_RXAD | USE_PA_RXDA | USE_PA_TXAD | USE_PA_TXDA;
inline constexpr int PA_DLL_MASK = 0x0E0; ///< 1 + the index into pa_dll_names; 0 when none is chosen
inline constexpr int PA_DLL_SHIFT = 5;
inline constexpr int EXTENSIBLE_RXAD = 0x100; ///< these three allow 24-bit samples on a wave device
inline constexpr int EXTENSIBLE_TXAD = 0x400;
inline constexpr int EXTENSIBLE_TXDA = 0x800;

constexpr int portaudio_bit(SoundRole role) {
    return std::array{USE_PA_RXAD, USE_PA_RXDA, USE_PA_TXDA, USE_PA_TXAD}[role];
}

inline bool uses_portaudio(SoundRole role) {
    return (ui.native_alsa & portaudio_bit(role)) != 0;
}

constexpr bool is_input(SoundRole role) {
    return role == RXAD || role == TXAD;
}

/// Device numbers from here up name receivers.
inline constexpr int SOUNDCARD_NUMBER_LIMIT = 9999;

constexpr bool is_soundcard_number(int device_no) {
    return device_no >= 0 && device_no < SOUNDCARD_NUMBER_LIMIT;
}

/// Values of rxda_open_state and txda_open_state.
enum OutputState { OUTPUT_CLOSED = -1, OUTPUT_WAVE = 0, OUTPUT_PORTAUDIO = 1 };

/// How the last attempt to open a stream through PortAudio went.
enum OpenError {
    OPEN_OK = 0,
    OPEN_ABSENT = -6,      ///< no such device
    OPEN_NOT_STARTED = -7, ///< the library
    OPEN_BUSY = -8,        ///< another program holds the device
    OPEN_REFUSED = -9,     ///< the device or the format
    OPEN_FAILED = -10,
    OPEN_START_FAILED = -11,
};

inline Shared<OpenError> rxad_open_error;
inline Shared<OpenError> rxda_open_error;
inline Shared<OpenError> txad_open_error;
inline Shared<OpenError> txda_open_error;

inline void clear_sound_open_errors() {
    rxad_open_error = rxda_open_error = txad_open_error = txda_open_error = OPEN_OK;
}

/// `frames`, at least 8, halved or doubled until the block rate lies within the operator's DMA-rate limits.
int fitted_block_frames(SoundRole role, int frames, int sample_rate);

/// Sets the block sizes and the block rate of a stream whose framesize is known.
void set_block_frames(SoundRole role, int frames, int sample_rate);

inline void fit_block(SoundRole role, int frames, int sample_rate) {
    set_block_frames(role, fitted_block_frames(role, frames, sample_rate), sample_rate);
}

/// Sets no_of_blocks and the totals that follow from it.
void set_queue_length(SoundRole role, int blocks);

} // namespace nivora
