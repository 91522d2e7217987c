#pragma once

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

/// Offers the processor to another thread if `wanted`, unless speed is all that counts.
void give_way(bool wanted);

} // namespace nivora
