#pragma once

#include "core/base/ring.h"
#include "core/params/run_state.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"

// The audio output: what it plays, how loud, and how far it has read the baseband rings.
namespace nivora {

enum LimiterMode { LIMIT_MAGNITUDE, LIMIT_EXPAND, LIMIT_CLIP_ONLY };

/// Whether the mode is heard through a beat oscillator.
inline bool bfo_in_use() {
    return rx_mode != RX_MODE_FM && rx_mode != RX_MODE_AM;
}

// The narrowband thread writes these. The demodulation's controls, the gain and the clip level, which the
// baseband stage reads too, are in narrowband/baseband/demodulation.h, the low-pass in filter.h.
inline Shared<int> da_limiter_mode; ///< LimiterMode
/// The operator has muted the output below the foot of the gain bar; bg.output_gain is the gain to come back
/// to.
inline Shared<bool> output_muted;

// The RX output thread writes these while it runs, the narrowband thread while it is parked.
inline Shared<float> da_output_peak; ///< the largest amplitude since the level marker last took it
inline Shared<int> squelch_open = 1; ///< 1 or 0; SQUELCH_UNKNOWN after the window was made
inline constexpr int SQUELCH_UNKNOWN = -2;

/// Sets da_output_gain from bg.output_gain and the gain of the chain, or to 0 while muted.
void set_output_gain();

/// Lets the thread that pause_rx_output() parked start playing from its place in the baseband.
void start_rx_output();

/// Baseband samples that make about one block of the device. The thread sleeps until more are waiting.
inline Shared<int> da_baseb_block = 128;

/// The output's place in the run's baseband ring.
inline RingReader<BasebandRing> baseband_output() {
    return baseband.reader(BASEB_OUTPUT);
}

int unplayed_baseband();
/// The end of what the output at `output` may play now. The AGC revises the levels of the newest samples when
/// those after them are louder; in fast playback the output would read them at any stage of that, so there it
/// stops where they are final, and the audio is the same every time.
int playable_baseband_end(const RingReader<BasebandRing>& output);
/// Samples from the output's place in the baseband to there.
int playable_baseband(const RingReader<BasebandRing>& output);
inline int playable_baseband() {
    return playable_baseband(baseband_output());
}
/// Samples that the second mixer must write beyond the output's place before more than `samples` of them
/// can be played: in fast playback the levels of the newest are not yet final.
int baseband_needed(const RingReader<BasebandRing>& output, int samples);
/// More than this many playable samples wake the output: its block, or several of them when the stages'
/// pace gathers blocks, within a quarter of the ring.
int output_wake_samples();
/// Moves the read position on by `samples`, or as far as it can go. Returns how many it skipped.
int skip_baseband(int samples);

/// The body of THREAD_RXDA, which owns the output device during a run.
void rx_da_thread();
/// The body of THREAD_RXDB, which feeds a wave device. THREAD_RXDA starts and stops it.
void rx_da_blocking_thread();

} // namespace nivora
