#pragma once

#include "core/memory/memory_block.h"

#include <span>

// The TX input as a queue of frames. After the set-up only the microphone thread moves it.
namespace nivora {

/// Asks the device for blocks of about that length. False after a fatal error.
[[nodiscard]] bool open_microphone(double block_time);

/// The device's block, halved until it is about `block_time` long, and with `may_grow` doubled likewise.
int set_micsize(double block_time, bool may_grow);

/// Registers the ring, large enough for a reader that takes `micsize` frames at a time, and rewinds it.
void reserve_mic_ring(MemoryBlock& memory, int micsize);

int mic_channels();
bool mic_has_wide_samples();

/// Waits a while for the next block. False when none came.
bool take_mic_block();

int mic_waiting_frames();
void skip_mic_frames(int frames);

/// The oldest waiting frames as the device gave them, the channels interleaved.
void peek_mic_frames(std::span<float> samples);

/// The first channel alone, 32768 at full scale, starting `frames_back` before the oldest waiting frame.
void peek_mic_speech(std::span<float> samples, int frames_back = 0);

} // namespace nivora
