#include "wideband/threads/stages.h"

#include "core/params/mg.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "streams/recording/playback_state.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/fft2/fft2_line.h"
#include "wideband/fft2/second_fft.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/first_fft/waterfall_line.h"
#include "wideband/mask/strong_mask.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/spectrum_average.h"
#include "wideband/spur_hooks.h"
#include "wideband/threads/wideband_threads.h"
#include "wideband/timf2/back_transform.h"

namespace nivora {
namespace {

constexpr double SPECTRUM_REDRAW_INTERVAL = 0.05; // s

double wg_spectrum_request_time = 0;

void request_spectrum_redraw() {
    if (wg_average_count == wg_average_shown)
        return;
    const double now = nvr_current_time();
    if (now - wg_spectrum_request_time <= SPECTRUM_REDRAW_INTERVAL)
        return;
    wg_spectrum_request_time = now;
    request_redraw(redraw_wg_spectrum);
    wake_screen();
}

bool fft1_transform_waits() {
    return fft1.reader(FFT1_POST).waiting() > 0 && !kill_all_flag;
}

/// A back-transform writes fft1_size points, the overlap that the next one completes included. The room
/// counts from what it has begun, which the blanker has not all published yet.
int timf2_room_needed() {
    return 2 * fft1_block + 1 + int(timf2.begun() - timf2.written());
}

bool timf2_has_room() {
    return timf2.room() >= timf2_room_needed();
}

/// At full speed the wideband thread is woken once this many input blocks wait for it (the input thread wakes
/// it anyway before it rests), and the output once the baseband holds this many of its blocks (and whenever
/// the narrowband thread is about to sleep).
constexpr int FAST_WIDEBAND_WAKE_BLOCKS = 4;
constexpr int FAST_OUTPUT_WAKE_BLOCKS = 8;

/// Transforms that a recording played at full speed leaves unread behind the second FFT's writer, at the
/// least.
constexpr int FAST_FFT2_CLEARANCE = 3;

/// The room that the second FFT needs, when the first mixer's role on the ring makes it wait for the mixer
/// (follow_playback_speed).
constexpr int FFT2_ROOM = FAST_FFT2_CLEARANCE + 2;

bool fft2_has_room() {
    return fft2.reader(FFT2_MIX1).role() != ReaderRole::HOLDS || fft2.room() >= FFT2_ROOM;
}

bool fft2_input_ready() {
    return timf2.reader(TIMF2_FFT2).waiting() >= 2 * fft2_block_floats && fft2_has_room();
}

/// Sleeps until a transform's input is in timf2 and its room in fft2: timf2's writer and the first mixer
/// wake it as they move.
template <class Stop>
void await_second_fft_work(Stop stop) {
    if (timf2.reader(TIMF2_FFT2).await_data(2 * fft2_block_floats, stop) && !fft2_has_room())
        fft2.await_room(FFT2_ROOM, stop);
}

void run_second_fft_once(SecondFft& stage) {
    const SecondFft::Made made = stage.run_fft2();
    add_to_fft2_line(made.bins, made.block, fft2, stage.shape());
    stage.publish(); // whoever waits for room in timf2 sleeps on it, and the narrowband thread on fft2
    spur_hooks.capture_step(fft2.index(fft2.written()), fft2_valid_blocks());
    if (waterfall_lines_on)
        request_spectrum_redraw();
}

/// Until the second FFT has taken all that it can, that is until less than a transform's input waits for
/// it; each transform it takes wakes the wait. False when the wait is to end.
bool await_second_fft() {
    const int taken_all = timf2.size() - 2 * fft2_block_floats + 1; // the room then
    if (timf2.room() >= taken_all)
        return true;
    const ThreadSlot waiter = thread_started(THREAD_TF2) ? THREAD_TF2 : THREAD_WDSP;
    return timf2.await_room(taken_all, [waiter] { return kill_all_flag || stop_requested(waiter); });
}

/// One transform at a time, each taken by the second FFT before the next: so the mask, the blanker's passes
/// and the second FFT's lines meet the transforms at the same point every time.
void feed_timf2_in_step(MaskSources& sources) {
    while (fft1_transform_waits() && timf2_has_room()) {
        fft1_postprocess();
        sources.follow();
        fft1_back_to_timf2();
        noise_blanker();
        if (mg.scale_type == MG_SCALE_SN)
            timf2_interval_power();
        if (!await_second_fft())
            return;
    }
}

} // namespace

bool await_timf2_room_for_transforms(const std::function<bool()>& stop) {
    if (!fft1_transform_waits() || timf2_has_room())
        return false;
    timf2.await_room(timf2_room_needed(), stop);
    return true;
}

void follow_playback_speed() {
    const bool fast = fast_mode_flag;
    chain_pace.wideband_wake_blocks = fast ? FAST_WIDEBAND_WAKE_BLOCKS : 0;
    chain_pace.output_wake_blocks = fast ? FAST_OUTPUT_WAKE_BLOCKS : 1;
    chain_pace.backlog_warns = !fast;
    chain_pace.gives_way = !fast;
    chain_pace.output_keeps_time = !fast && !fast_playback_tail;
    chain_pace.plays_settled_levels = fast || fast_playback_tail;
    chain_pace.afc_sees_taken_in = fast;
    chain_pace.input_wakes_screen = !fast;
    chain_pace.starts_at_once = fast;
    const bool full_speed = input_is_file() && (fast || fast_playback_tail);
    fft2.reader(FFT2_MIX1).set_role(full_speed ? ReaderRole::HOLDS : ReaderRole::PEEKS);
    fft2.wake_all(); // the second FFT may be waiting for room that it no longer needs
}

void give_way(bool wanted) {
    if (wanted && chain_pace.gives_way)
        nvr_yield();
}

void announce_finished_transforms() {
    fft1.wake_reached();
}

void finish_fft1_transforms() {
    fft1.reader(FFT1_POST).skip_lost();
    while (fft1_transform_waits()) {
        fft1_postprocess();
        if (waterfall_lines_on)
            make_waterfall_line();
    }
    fft1.wake_batches();
    if (waterfall_lines_on)
        request_spectrum_redraw();
    const int unfinished = int(fft1.reader(FFT1_POST).waiting());
    spur_hooks.capture_step(fft1.index(fft1.reader(FFT1_POST).position()),
                            std::max(fft1_valid_blocks() - unfinished, 0));
}

void MaskSources::follow() {
    if (sums_.take())
        strong_mask_from_fft1();
    if (lines_.take())
        strong_mask_from_fft2();
}

bool stages_in_step() {
    return input_is_file();
}

void feed_timf2(MaskSources& sources) {
    fft1.reader(FFT1_POST).skip_lost();
    fft1.reader(FFT1_READ).skip_lost();
    if (stages_in_step())
        return feed_timf2_in_step(sources);
    while (fft1_transform_waits() && timf2_has_room()) {
        do {
            fft1_postprocess();
            fft1_back_to_timf2();
            give_way(dsp_yield);
        } while (fft1_transform_waits() && timf2_has_room());
        noise_blanker();
        if (mg.scale_type == MG_SCALE_SN)
            timf2_interval_power();
    }
}

// Either sleeps on the fft1 ring, and Tf2 on timf2's room too. What either takes from the fft1 ring wakes the
// wideband thread if it waits for that room.

void fft1_post_thread() {
    if (wideband_finishes_transforms) { // nothing to do but be told to end
        while (await_wake(THREAD_F1C1, EV_F1C1_WAKE)) {
        }
        return;
    }
    const CountedRingSleeps counted;
    while (await_rings(THREAD_F1C1, [](auto stop) { fft1.reader(FFT1_POST).await_data(1, stop); })) {
        finish_fft1_transforms();
        announce_finished_transforms();
    }
}

void timf2_thread() {
    MaskSources mask_sources;
    const CountedRingSleeps counted;
    const auto await_work = [](auto stop) {
        if (fft1.reader(FFT1_POST).await_data(1, stop))
            timf2.await_room(timf2_room_needed(), stop);
    };
    while (await_rings(THREAD_TF2, await_work)) {
        feed_timf2(mask_sources);
        announce_finished_transforms(); // to whatever else reads behind the post-processing
    }
}

void fft2_thread() {
    const CountedRingSleeps counted;
    while (await_rings(THREAD_FFT2, [](auto stop) { await_second_fft_work(stop); })) {
        SecondFft& stage = *rx_run().second_fft;
        while (fft2_input_ready() && keep_running(THREAD_FFT2)) {
            run_second_fft_once(stage);
            give_way(fft2_yield);
        }
    }
}

} // namespace nivora
