#pragma once

#include "core/base/shared.h"

// How long received data wait in each buffer. Several threads ask, and each gets a picture of its own.
namespace nivora {

/// Seconds, from the antenna to the loudspeaker. Stages not in use count 0.
struct DelayTimes {
    float ad = 0;
    float fft1 = 0;
    float timf2 = 0;
    float fft2 = 0;
    float timf3 = 0;
    float fft3 = 0;
    float baseb = 0;
    float db = 0; ///< daout
    float da = 0; ///< the output device

    float total() const { return ad + fft1 + timf2 + fft2 + timf3 + fft3 + baseb + db + da; }
};

/// The total that buffer_delay_times found last.
inline Shared<float> delay_time_total;

/// Measures every stage and publishes delay_time_total.
DelayTimes buffer_delay_times();

/// Input frames not yet transformed; 0 while a recording is played.
int timf1_waiting_frames();

/// The same in seconds.
float timf1_delay_time();

/// Measures only `timf2` and `fft2`.
DelayTimes timf2_fft2_delay_time();

} // namespace nivora
