#pragma once

#include "core/params/readout_flags.h"
#include "streams/timf1.h"
#include "streams/tx_keying.h"

#include <array>

// The step by which every input, whether sound card, receiver, recording or network, hands on its samples.
namespace nivora {

/// The block that the input thread is to fill next: snd[RXAD].block_bytes of timf1 where its writer stands.
std::span<std::uint8_t> rxin_block();

/// Publishes the filled rxin_block(): stamps it, applies the test modes and the mute, and wakes its readers.
/// Called by the one input thread of the run. A reader asleep on timf1 is woken by the publish that reaches
/// its mark. `more_follow`: the next block is already there, and the thread takes it before it gives way.
void rx_input_block_done(bool more_follow = false);

/// For an input that brings transforms instead of samples: lets the time of one block pass.
void rx_remote_block_done();

/// Makes rx_input_block_done wake the screen ten times a second, and the wideband thread for what comes from
/// here on. An input thread calls it as it starts, once the run's roles are set.
void start_screen_pacing();

/// Forgets the mute and the time stamp of the previous run.
void reset_input_block_state();

/// Blocks handed on; written by the input thread.
inline Shared<unsigned> input_block_count;

/// The time of the latest block in ms since midnight UTC; written by the input thread.
inline Shared<int> block_time_ms;

/// Frames a second as the input thread measures them.
inline Shared<double> measured_ad_speed;

// Test modes, set by the keyboard command thread.
inline Shared<bool> test_signal_flag;
inline Shared<int> test_signal_attenuation; ///< steps of 10 dB, 0 to 12
inline Shared<int> added_noise_level;       ///< n > 0 adds noise of 2^((n - 1) / 2) units rms
inline Shared<int> input_truncation_mask;   ///< the low bits that are taken from every sample

/// The bits of a sample that input_truncation_mask leaves.
int input_bits();

/// The largest magnitude of each A/D channel since the last timing reset; 32768 is full scale at any width.
/// Measured while amplitude_margin_display is on.
inline std::array<Shared<int>, 4> ad_peak;

} // namespace nivora
