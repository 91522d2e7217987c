#include "wideband/threads/fft1_scheduler.h"

#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/threads/slots.h"
#include "streams/network_state.h"
#include "streams/timf1.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/rings/fft1.h"
#include "wideband/threads/stages.h"
#include "wideband/threads/wideband_threads.h"

#include <algorithm>
#include <array>

namespace nivora {
namespace {

/// How far a recording played at full speed may run ahead of the first mixer, at the least: far enough that
/// the narrowband thread is woken for a batch of transforms at a time.
constexpr int FAST_LEAD_CALLS = 8;

/// One call's worth of input, as handed to a worker. `busy` passes the other fields between the two threads.
struct alignas(64) Slice {
    int timf1_pos = 0;
    int first_block = 0;
    Shared<bool> busy;
};

std::array<Slice, MAX_FFT1_WORKERS> slices;

bool input_waits() {
    return ring_waiting(timf1_announced_pos, timf1_read_pos, timf1_mask) >= timf1_blockbytes;
}

void consume_input() {
    ring_advance(timf1_read_pos, timf1_blockbytes, timf1_mask);
}

void enter_transforms() {
    if (net_sends(NET_SEND_FFT1))
        for (int i = 0; i < fft1_transforms_per_call; ++i)
            fft1_net_buf.push_values<float>(
                as_floats(fft1_transform((fft1_write_block + i) & fft1_block_mask)));
    publish_fft1_transforms(fft1_transforms_per_call);
}

/// Whether a call may write from `block` on. Live input waits only for the wideband stages, and leaves it to
/// the listeners to keep up. A recording played at full speed waits for those, too.
bool ring_has_room(int block) {
    const int room = fft1_block_mask - fft1_transforms_per_call;
    const int unprocessed =
        ring_waiting(block, second_fft_enabled() ? fft1_read_block : fft1_post_block, fft1_block_mask);
    if (unprocessed > room)
        return false;
    if (!fast_mode_flag)
        return true;
    const int lead = std::max(fft1_b_threads + 2, FAST_LEAD_CALLS) * fft1_transforms_per_call +
                     (fft1_afc_mode ? afc_holdback() : 0);
    return ring_waiting(block, fft1_read_block, fft1_block_mask) <= std::min(lead, room);
}

} // namespace

void fft1_worker_thread(int worker) {
    Slice& slice = slices[worker];
    while (await_wake(THREAD_F1B1 + worker, EV_F1B_WAKE + worker)) {
        if (!slice.busy)
            continue;
        run_fft1(slice.timf1_pos, slice.first_block, worker);
        slice.busy = false;
        nvr_set_event(EV_WDSP_WAKE);
    }
}

Fft1Scheduler::Fft1Scheduler() {
    for (int worker = 0; worker < fft1_b_threads; ++worker) {
        slices[worker].busy = false;
        nvr_start_thread(THREAD_F1B1 + worker);
    }
}

Fft1Scheduler::~Fft1Scheduler() {
    for (int worker = 0; worker < fft1_b_threads; ++worker)
        stop_thread(THREAD_F1B1 + worker);
}

bool Fft1Scheduler::step() {
    while (fft1_paused && input_waits())
        consume_input();

    if (fft1_b_threads > 0) {
        const bool entered = collect();
        while (slices_out_ < fft1_b_threads && may_start_slice())
            hand_out();
        return entered;
    }
    if (!may_start_slice())
        return false;
    fft1_begun.begin(fft1_transforms_per_call);
    run_fft1(timf1_read_pos, fft1_write_block);
    consume_input();
    enter_transforms();
    give_way(fft1_yield);
    return true;
}

void Fft1Scheduler::drain() {
    for (collect(); slices_out_ > 0 && !kill_all_flag; collect())
        nvr_await_event(EV_WDSP_WAKE);
}

bool Fft1Scheduler::held_back() const {
    return input_waits() && !ring_has_room(next_free_block());
}

int Fft1Scheduler::next_free_block() const {
    return (fft1_write_block + slices_out_ * fft1_transforms_per_call) & fft1_block_mask;
}

bool Fft1Scheduler::may_start_slice() const {
    return input_waits() && ring_has_room(next_free_block());
}

void Fft1Scheduler::hand_out() {
    const int worker = (oldest_worker_ + slices_out_) % fft1_b_threads;
    slices[worker].timf1_pos = timf1_read_pos;
    slices[worker].first_block = next_free_block();
    fft1_begun.begin(fft1_transforms_per_call);
    slices[worker].busy = true;
    nvr_set_event(EV_F1B_WAKE + worker);
    ++slices_out_;
    consume_input();
}

bool Fft1Scheduler::collect() {
    const int out_before = slices_out_;
    for (; slices_out_ > 0 && !slices[oldest_worker_].busy; --slices_out_) {
        enter_transforms();
        oldest_worker_ = (oldest_worker_ + 1) % fft1_b_threads;
    }
    return slices_out_ != out_before;
}

} // namespace nivora
