#pragma once

#include "core/base/shared.h"

// The work that follows the first FFT. With one processor the wideband thread does it; with more, F1c1 or
// Tf2.
namespace nivora {

/// Without the second FFT: post-processes every transform that waits, and makes the waterfall's lines.
/// In fast playback it may leave the narrowband thread to be woken by announce_finished_transforms.
void finish_fft1_transforms();

/// Wakes the narrowband thread for finished transforms that it has not been woken for. The thread that
/// finishes them calls it before it waits.
void announce_finished_transforms();

/// With it: takes the transforms that wait, as far as timf2 has room, through the back-transform and the
/// blanker.
void feed_timf2();

/// Set by the wideband thread while it waits for the fft1 ring's readers to make room. The thread that
/// finishes the transforms wakes it only then.
inline Shared<bool> wideband_awaits_room;

/// Offers the processor to another thread if `wanted`, unless speed is all that counts.
void give_way(bool wanted);

} // namespace nivora
