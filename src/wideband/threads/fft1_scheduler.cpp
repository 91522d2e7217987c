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
constexpr int FAST_LEAD_CALLS = 32;

/// One call's worth of input, as handed to a worker. `busy` passes the other fields between the two threads.
struct alignas(64) Slice {
    int timf1_pos = 0;
    int first_block = 0;
    Shared<bool> busy;
};

/// In fast playback each worker holds up to this many slices, so that it finds the next one waiting when it
/// has done one. Live input keeps one to a worker: the input of a slice that is out is no longer held back
/// from the device.
constexpr int SLICES_PER_WORKER = 2;

/// Slice i belongs to worker i % fft1_b_threads; the slices go out in turn, so each worker does its own in
/// the order of their input.
std::array<Slice, SLICES_PER_WORKER * MAX_FFT1_WORKERS> slices;

int slice_count() {
    return SLICES_PER_WORKER * fft1_b_threads;
}

int slices_allowed_out() {
    return fast_mode_flag ? slice_count() : fft1_b_threads;
}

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

int ring_room() {
    return fft1_block_mask - fft1_transforms_per_call;
}

/// How far ahead of the first mixer a call may start in fast playback.
int fast_lead() {
    const int lead = std::max(fft1_b_threads + 2, FAST_LEAD_CALLS) * fft1_transforms_per_call +
                     (fft1_afc_mode ? afc_holdback() : 0);
    return std::min(lead, ring_room());
}

/// Whether a call may write from `block` on. Live input waits only for the wideband stages, and leaves it to
/// the listeners to keep up. A recording played at full speed waits for those, too.
bool ring_has_room(int block) {
    const int unprocessed =
        ring_waiting(block, second_fft_enabled() ? fft1_read_block : fft1_post_block, fft1_block_mask);
    if (unprocessed > ring_room())
        return false;
    return !fast_mode_flag || ring_waiting(block, fft1_read_block, fft1_block_mask) <= fast_lead();
}

} // namespace

void fft1_worker_thread(int worker) {
    int next = worker;
    while (await_wake(THREAD_F1B1 + worker, EV_F1B_WAKE + worker)) {
        for (Slice* slice = &slices[next]; slice->busy; slice = &slices[next]) {
            run_fft1(slice->timf1_pos, slice->first_block, worker);
            slice->busy = false;
            nvr_set_event(EV_WDSP_WAKE);
            next = (next + fft1_b_threads) % slice_count();
        }
    }
}

Fft1Scheduler::Fft1Scheduler() {
    for (Slice& slice : slices)
        slice.busy = false;
    for (int worker = 0; worker < fft1_b_threads; ++worker)
        nvr_start_thread(THREAD_F1B1 + worker);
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
        while (slices_out_ < slices_allowed_out() && may_start_slice())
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

int Fft1Scheduler::room_block() const {
    // A quarter of the lead at a time, so that the mixer wakes this thread once for several calls.
    const int lead = fast_lead();
    const int last_block = next_free_block() + std::max(lead / 4 - fft1_transforms_per_call, 0);
    return (last_block - lead) & fft1_block_mask;
}

int Fft1Scheduler::next_free_block() const {
    return (fft1_write_block + slices_out_ * fft1_transforms_per_call) & fft1_block_mask;
}

bool Fft1Scheduler::may_start_slice() const {
    return input_waits() && ring_has_room(next_free_block());
}

void Fft1Scheduler::hand_out() {
    Slice& slice = slices[(oldest_slice_ + slices_out_) % slice_count()];
    slice.timf1_pos = timf1_read_pos;
    slice.first_block = next_free_block();
    fft1_begun.begin(fft1_transforms_per_call);
    slice.busy = true;
    nvr_set_event(EV_F1B_WAKE + (oldest_slice_ + slices_out_) % fft1_b_threads);
    ++slices_out_;
    consume_input();
}

bool Fft1Scheduler::collect() {
    const int out_before = slices_out_;
    for (; slices_out_ > 0 && !slices[oldest_slice_].busy; --slices_out_) {
        enter_transforms();
        oldest_slice_ = (oldest_slice_ + 1) % slice_count();
    }
    return slices_out_ != out_before;
}

} // namespace nivora
