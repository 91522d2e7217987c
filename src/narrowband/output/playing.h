#pragma once

#include "narrowband/output/delay_regulator.h"
#include "streams/recording/audio_recorder.h"

#include <cstdint>

namespace nivora {

/// Plays the baseband from baseb_da_read_index on, for as long as THREAD_RXDA is told to run.
/// The device has been opened in `format`, or is disabled. `regulator` keeps the delay.
void play_baseband(const AudioFormat& format, DelayRegulator& regulator);

/// Where the raw baseband stream stands: the ring index of its next sample, and that sample's number in the
/// count of baseb_written_count.
struct RawBasebandCursor {
    int index = 0;
    std::int64_t number = 0;

    bool operator==(const RawBasebandCursor&) const = default;
};

/// The cursor at `index`, which lies less than a ring behind baseb_write_index.
RawBasebandCursor raw_baseband_cursor_at(int index);

/// Copies the raw baseband from `from` towards baseb_write_index into netsend_baseb24_ring, as many samples
/// as the ring has room for, and returns where the first sample that it did not take stands. What does not
/// fit now goes in a later call, so that the stream loses nothing while its reader lags; but once the writer
/// has come round the whole ring, the stream jumps to the oldest sample still held, and the ring is told of
/// the gap, which the datagrams' sequence numbers then show.
RawBasebandCursor send_raw_baseband(RawBasebandCursor from);

} // namespace nivora
