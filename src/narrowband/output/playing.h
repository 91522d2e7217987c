#pragma once

#include "narrowband/output/delay_regulator.h"
#include "streams/recording/audio_recorder.h"

#include <cstdint>

namespace nivora {

/// Plays the baseband from the output's place in it on, for as long as THREAD_RXDA is told to run.
/// The device has been opened in `format`, or is disabled. `regulator` keeps the delay.
void play_baseband(const AudioFormat& format, DelayRegulator& regulator);

/// Copies the raw baseband from the network's place in it towards the write position into
/// netsend_baseb24_ring, as many samples as the ring has room for, and moves the place past them. What does
/// not fit now goes in a later call, so that the stream loses nothing while its reader lags; but once the
/// writer has come round the whole ring, the stream jumps to the oldest sample still held, and the ring is
/// told of the gap, which the datagrams' sequence numbers then show.
void send_raw_baseband();

} // namespace nivora
