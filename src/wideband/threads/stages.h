#pragma once

#include "core/base/shared.h"
#include "wideband/fft2/fft2_line.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/setup/rx_run.h"

#include <functional>

// The work that follows the first FFT. With one processor the wideband thread does it; with more, F1c1 or
// Tf2.
namespace nivora {

/// Without the second FFT: post-processes every transform that waits, and makes the waterfall's lines. Then
/// it wakes the stage that sleeps behind it in fft1 if a batch of transforms is in; one that peeks at live
/// input is woken by each move.
void finish_fft1_transforms();

/// Wakes the stage that sleeps behind the post-processing for finished transforms short of its batch. The
/// thread that finishes them calls it before it waits.
void announce_finished_transforms();

/// What the strong-signal mask is rebuilt from, as one thread has seen it: the power sums that the
/// post-processing completes, and the second FFT's lines.
class MaskSources {
public:
    /// Rebuilds the mask from whatever has come since the last call.
    void follow();

private:
    RequestWatch sums_{rx_run().sums.fft1_mask_counter};
    RequestWatch lines_{wg_fft2_lines};
};

/// Whether the stages behind the first FFT go in step with the second FFT: while a recording plays, at any
/// speed. Live input never waits for the second FFT.
bool stages_in_step();

/// With it: takes the transforms that wait, as far as timf2 has room, through the back-transform and the
/// blanker. In step, it also rebuilds the mask from `sources` before each transform, and waits after each
/// for the second FFT to take what it can.
void feed_timf2(MaskSources& sources);

/// For the thread that feeds timf2: while transforms wait that timf2 has no room for, sleeps until the
/// second FFT's read has made it, or `stop()` holds. Tells whether they waited for that room.
bool await_timf2_room_for_transforms(const std::function<bool()>& stop);

/// Set by the wideband thread, before the thread behind it starts, when it finishes its transforms itself.
/// That thread then leaves them alone, whatever wakes it.
inline Shared<bool> wideband_finishes_transforms;

/// Live input and a recording played at its own speed do not wait for the first mixer: it keeps up, or
/// finds out by the ring's positions that it has not. A recording played at full speed, and the tail of one
/// that has ended so, does, as the first FFT does: else the second FFT would write over transforms that the
/// mixer has still to read. Sets the mixer's role on the fft2 ring to match, and the stages' pace
/// (chain_pace); called when the rings are set up, whenever the playback's speed is switched and when a
/// playback ends.
void follow_playback_speed();

/// Offers the processor to another thread if `wanted`, unless speed is all that counts.
void give_way(bool wanted);

} // namespace nivora
