/*
 * Converts what waits in each buffer between input and loudspeaker into seconds. Each stage's
 * backlog is read from its reader's position or fill count and divided by that stage's rate or
 * multiplied by its block interval. buffer_delay_times puts the stages together, leaves those not
 * in use at 0 and publishes the sum.
 */
#include "narrowband/delay_times.h"

#include "core/params/genparm.h"
#include "core/params/ui.h"
#include "core/threads/slots.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/output/output.h"
#include "streams/daout.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/rings/timf3.h"

namespace nivora {
namespace {

/// A stage that has no rate yet holds nothing.
float seconds(double items, double items_per_second) {
    return items_per_second > 0 ? static_cast<float>(items / items_per_second) : 0;
}

// The backlog is capped at the ring's mask, so the delay never exceeds what the ring can hold.
float fft1_delay_time() {
    return static_cast<float>(std::min<Fft1Ring::Position>(fft1.reader(FFT1_READ).waiting(), fft1.mask())) *
           fft1_interval;
}

float device_delay_time() {
    SoundStream& device = snd[RXDA];
    if (thread_status_flag[THREAD_RXDA] == THREAD_STATUS_RUNNING)
        return seconds(device.used_frames, genparm[GP_OUTPUT_SAMPLING_SPEED]);
    // While the output thread is not running, the low-water mark is put back to the full buffer.
    device.min_used_frames = device.tot_frames;
    return 0;
}

void add_narrowband_delays(DelayTimes& delay) {
    // Positions count floats, twice_rf_channels to a point in time: with 4 of them, 8192 waiting
    // floats are 2048 points.
    const int timf3_waiting = int(timf3.reader(TIMF3_FFT3).waiting()) / twice_rf_channels;
    const int fft3_waiting = fft3_transforms_waiting();
    const int baseb_waiting = int(baseband.reader(BASEB_OUTPUT).waiting());
    const int frames_waiting = daout_fill() / (rx_da_bytes * rx_da_channels);

    delay.timf3 = seconds(timf3_waiting, timf3_sampling_speed);
    // A transform counts only for its new points, as its overlap with the one before is no extra
    // delay.
    delay.fft3 = seconds(fft3_waiting * fft3_new_points, timf3_sampling_speed);
    delay.baseb = seconds(baseb_waiting, baseband_sampling_speed);
    delay.db = seconds(frames_waiting, genparm[GP_OUTPUT_SAMPLING_SPEED]);
    delay.da = device_delay_time();
}

} // namespace

int timf1_waiting_frames() {
    return input_is_file() ? 0 : int(timf1_wideband().waiting() / snd[RXAD].framesize);
}

float timf1_delay_time() {
    return seconds(timf1_waiting_frames(), ui.rx_ad_speed);
}

DelayTimes timf2_fft2_delay_time() {
    const int timf2_waiting = int(timf2.begun() - timf2.reader(TIMF2_FFT2).position());
    const int fft2_waiting = int(fft2.reader(FFT2_MIX1).waiting() & fft2.mask());
    return {.timf2 =
                static_cast<float>(timf2_waiting) / static_cast<float>(timf2_block_values) * fft1_interval,
            .fft2 = static_cast<float>(fft2_waiting) * fft2_interval};
}

DelayTimes buffer_delay_times() {
    // A negative frequency means that nothing is being listened to, so the narrowband stages stay
    // 0.
    const bool listening = mix1_freq[0] >= 0;
    DelayTimes delay = listening && second_fft_enabled() ? timf2_fft2_delay_time() : DelayTimes{};
    delay.ad = timf1_delay_time();
    // The second FFT uses up fft1 even when nobody listens.
    if (listening || second_fft_enabled())
        delay.fft1 = fft1_delay_time();
    if (listening)
        add_narrowband_delays(delay);
    delay_time_total = delay.total();
    return delay;
}

} // namespace nivora
