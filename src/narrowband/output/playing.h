#pragma once

#include "narrowband/output/delay_regulator.h"
#include "streams/recording/audio_recorder.h"

namespace nivora {

/// Plays the baseband from baseb_da_read_index on, for as long as THREAD_RXDA is told to run.
/// The device has been opened in `format`, or is disabled. `regulator` keeps the delay.
void play_baseband(const AudioFormat& format, DelayRegulator& regulator);

/// Copies the raw baseband from index `from` towards baseb_write_index into netsend_baseb24_ring, as many
/// samples as the ring has room for, and returns the index of the first sample that it did not take. What
/// does not fit now goes in a later call, so that the stream loses nothing while its reader lags.
int send_raw_baseband(int from);

} // namespace nivora
