#pragma once

#include "core/base/ring_buffer.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/output/delay_regulator.h"
#include "streams/network_state.h"
#include "streams/recording/audio_recorder.h"

#include <cstdint>
#include <vector>

namespace nivora {

/// Plays the baseband from the output's place in it on, for as long as THREAD_RXDA is told to run.
/// The device has been opened in `format`, or is disabled. `regulator` keeps the delay.
void play_baseband(const AudioFormat& format, DelayRegulator& regulator);

/// The raw baseband on its way to the network. It copies from its place in the baseband towards the write
/// position into its ring, as many samples as the ring has room for, and moves the place past them. What does
/// not fit now goes in a later call, so that the stream loses nothing while its reader lags; but once the
/// writer has come round the whole ring, the stream jumps to the oldest sample still held, and the ring is
/// told of the gap, which the datagrams' sequence numbers then show.
class RawBasebandStream {
public:
    RawBasebandStream(RingReader<BasebandRing> baseband, NetSendRing& network)
        : baseband_(baseband), network_(network) {}

    void send();

private:
    RingReader<BasebandRing> baseband_;
    NetSendRing& network_;
    std::vector<std::int32_t> values_;
};

} // namespace nivora
