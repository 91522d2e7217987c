/*
 * Turns the count of bytes that the device has taken into a measured playback rate and a
 * correction of the resampling ratio. Reviews are at least a second apart, and a call in between
 * returns 1, a factor that changes nothing. Each review refreshes the device's fill and the rate;
 * at longer intervals one also hands the chain's total delay to the regulator, whose answer
 * becomes the factor.
 */
#include "narrowband/output/output_clock.h"

#include "core/base/format.h"
#include "core/params/bg.h"
#include "core/params/readout_flags.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "narrowband/delay_times.h"
#include "narrowband/fft3/fft3.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/notices.h"
#include "streams/sound/rx_output.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf3.h"

#include <algorithm>
#include <utility>

namespace nivora {
namespace {

constexpr double REVIEW_INTERVAL = 1; // s

/// The delay jumps with every transform, so its samples are taken several of the longest apart.
double sync_interval() {
    return 7 * std::max(fft3_size / timf3_sampling_speed, afc_fft_size / timf2_sampling_speed);
}

void reset_low_water_marks() {
    snd[RXDA].min_used_frames = snd[RXDA].tot_frames;
    daout_min_fill = daout.size();
}

} // namespace

OutputClock::OutputClock(DelayRegulator& regulator)
    : regulator_(regulator), next_review_(nvr_current_time() + REVIEW_INTERVAL),
      last_sample_(nvr_current_time()), seen_timing_resets_(timing_reset_count) {
    reset_low_water_marks();
    regulator_.resume(nvr_current_time());
}

double OutputClock::review(std::int64_t bytes_taken) {
    const double now = nvr_current_time();
    if (now < next_review_)
        return 1;
    next_review_ = now + REVIEW_INTERVAL;

    update_snd_fill(RXDA);
    // The exchange comes first in the condition, so the new count is stored even when the missing
    // first mark alone would force the reset.
    if (const int resets = timing_reset_count;
        std::exchange(seen_timing_resets_, resets) != resets || !first_mark_)
        reset_low_water_marks();
    // Bytes still queued in the device are not yet played: 48000 taken with 8000 queued count as
    // 40000.
    measure_rate({now, bytes_taken - snd[RXDA].used_bytes});

    const bool two_clocks = !input_is_file() && rxda_open_state != OUTPUT_CLOSED;
    return two_clocks && now - last_sample_ > sync_interval() ? sample_delay(now) : 1;
}

void OutputClock::measure_rate(Mark mark) {
    if (!first_mark_) {
        first_mark_ = mark;
        underrun_report = true;
        return;
    }
    // The first mark stays put, so an uneven fill reading weighs less as the span grows. With
    // 4-byte frames, 1920000 bytes in 10 s give 48000 frames per second.
    const double frames =
        static_cast<double>(mark.bytes_played - first_mark_->bytes_played) / snd[RXDA].framesize;
    measured_da_speed = static_cast<float>(frames / (mark.time - first_mark_->time));
}

double OutputClock::sample_delay(double now) {
    last_sample_ = now;
    const double delay = buffer_delay_times().total();
    if (delay_time_display)
        text_at_cell(26, screen_last_row - 8, format("sync:%f ", regulator_.error(delay)));
    if (!regulator_.lost(delay))
        return regulator_.add(delay, now);
    wg_message(format("DA SYNC ERRORS %d", regulator_.count_sync_error()), 0);
    regulator_.start_over(now); // the restart that follows learns a new target
    ++listen_change_counter;
    return 1;
}

} // namespace nivora
