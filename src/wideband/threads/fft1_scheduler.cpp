#include "wideband/threads/fft1_scheduler.h"

#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/threads/slots.h"
#include "streams/network_state.h"
#include "streams/recording/playback_state.h"
#include "streams/timf1.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/rings/fft1.h"
#include "wideband/threads/stages.h"
#include "wideband/threads/wideband_threads.h"

#include <algorithm>
#include <array>
#include <limits>

namespace nivora {
namespace {

/// How far, in calls, a recording may run ahead of the stage behind the first FFT beyond the calls that the
/// workers hold: far enough that the narrowband thread is woken for a batch of transforms at a time.
constexpr int LEAD_CALLS = 32;

/// One call's worth of input, as handed to a worker. `busy` passes the other fields between the two threads.
struct alignas(64) Slice {
    int timf1_pos = 0;
    int first_block = 0;
    Shared<bool> busy;
};

/// In a run from a recording each worker holds up to this many slices. The wideband thread hands them out
/// and takes them back oldest first, and on a busy machine it may wait for a processor longer than a worker
/// takes for a few slices; a worker that has run dry waits as long again to be woken. With two to a worker
/// the workers were idle for about a third of the time on four processors.
constexpr int SLICES_PER_WORKER = 8;

/// Slice i belongs to worker i % fft1_b_threads; the slices go out in turn, so each worker does its own in
/// the order of their input.
std::array<Slice, SLICES_PER_WORKER * MAX_FFT1_WORKERS> slices;

int slice_count() {
    return SLICES_PER_WORKER * fft1_b_threads;
}

/// More input than any publish brings: a sleep for it ends only on its stop, a slice's return among them.
constexpr int NO_INPUT_WANTED = std::numeric_limits<int>::max();

/// Live input that has been lapped goes on from the same place in the ring, whole rounds later: what came
/// between is lost.
bool input_waits(const Timf1Ring::Reader& input) {
    if (input.lapped())
        input.advance(int(input.waiting() / timf1.size() * timf1.size()));
    return input.waiting() >= timf1_blockbytes;
}

int input_index(const Timf1Ring::Reader& input) {
    return timf1.index(input.position());
}

void consume_input(const Timf1Ring::Reader& input) {
    input.advance(timf1_blockbytes);
}

void enter_transforms() {
    if (net_sends(NET_SEND_FFT1))
        for (int i = 0; i < fft1_transforms_per_call; ++i)
            fft1_net_buf.push_values<float>(as_floats(fft1_transform(fft1.written() + i)));
    fft1.publish(fft1_transforms_per_call);
}

/// The transforms that a call may leave unread behind it, at the most.
int most_unread() {
    return fft1.mask() - fft1_transforms_per_call;
}

/// The lead below without the AFC's look ahead. The calls that are out count in it, since their transforms
/// have been begun.
int base_lead() {
    return (LEAD_CALLS + slice_count()) * fft1_transforms_per_call;
}

/// How far ahead of the stage that takes the finished transforms a call may start, when that stage holds the
/// ring in a run from a recording: far enough for the AFC's look ahead, and near enough that the transforms
/// are still in the caches when they are read.
int lead() {
    return std::min(base_lead() + (fft1_afc_mode ? afc_holdback() : 0), most_unread());
}

/// Whether a call may follow the `out` calls that are out. Live input waits only for the wideband stages,
/// and leaves it to the listeners to keep up; a recording waits for those, too. One transform stays free.
bool has_room(int out) {
    return fft1.room() > (out + 1) * fft1_transforms_per_call;
}

} // namespace

void fft1_worker_thread(int worker) {
    int next = worker;
    while (await_wake(THREAD_F1B1 + worker, EV_F1B_WAKE + worker)) {
        for (Slice* slice = &slices[next]; slice->busy; slice = &slices[next]) {
            run_fft1(slice->timf1_pos, slice->first_block, worker);
            slice->busy = false;
            // The wideband thread may sleep on its input or on the ring's room until a slice comes back.
            timf1_wideband().nudge();
            fft1.wake_writer();
            next = (next + fft1_b_threads) % slice_count();
        }
    }
}

Fft1Scheduler::Fft1Scheduler()
    : slices_allowed_out_(input_is_file() ? slice_count() : fft1_b_threads),
      leads_(input_is_file() && fft1.reader(FFT1_READ).role() == ReaderRole::HOLDS) {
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
    while (fft1_paused && input_waits(input_))
        consume_input(input_);

    if (leads_)
        fft1.reader(FFT1_READ).hold_within(lead() + fft1_transforms_per_call + 1);
    if (fft1_b_threads > 0) {
        const bool entered = collect();
        while (slices_out_ < slices_allowed_out_ && may_start_slice())
            hand_out();
        return entered;
    }
    if (!may_start_slice())
        return false;
    const int block = fft1.index(fft1.written());
    fft1.begin(fft1_transforms_per_call);
    run_fft1(input_index(input_), block);
    consume_input(input_);
    enter_transforms();
    give_way(fft1_yield);
    return true;
}

void Fft1Scheduler::drain() {
    for (collect(); slices_out_ > 0 && !kill_all_flag; collect())
        input_.await_data(NO_INPUT_WANTED, [this] { return kill_all_flag || slice_back(); });
}

bool Fft1Scheduler::held_back() const {
    return input_waits(input_) && !has_room(slices_out_);
}

bool Fft1Scheduler::await_input(int wanted, const std::function<bool()>& stop) const {
    return input_.await_data(input_count(wanted), [&] { return stop() || slice_back(); });
}

bool Fft1Scheduler::await_input(int wanted, const std::function<bool()>& stop,
                                RingClock::time_point deadline) const {
    return input_.await_data(
        input_count(wanted), [&] { return stop() || slice_back(); }, deadline);
}

int Fft1Scheduler::input_count(int wanted) const {
    return fft1_b_threads > 0 && slices_out_ >= slices_allowed_out_ ? NO_INPUT_WANTED : wanted;
}

bool Fft1Scheduler::slice_back() const {
    return slices_out_ > 0 && !slices[oldest_slice_].busy;
}

bool Fft1Scheduler::await_room(const std::function<bool()>& stop) const {
    // With a lead, room for a quarter of it at a time, so that the reader wakes this thread once for
    // several calls. The AFC's look ahead is left out: the reader stays that far behind what is written.
    const int batch =
        leads_ ? std::max(std::min(base_lead(), most_unread()) / 4 - fft1_transforms_per_call, 0) : 0;
    const int needed = (slices_out_ + 1) * fft1_transforms_per_call + 1 + batch;
    // A slice that comes back meanwhile is entered first: the post-processing may be waiting for it.
    return fft1.await_room(needed, [&] { return stop() || slice_back(); });
}

int Fft1Scheduler::next_free_block() const {
    return fft1.index(fft1.written() + slices_out_ * fft1_transforms_per_call);
}

bool Fft1Scheduler::may_start_slice() const {
    return input_waits(input_) && has_room(slices_out_);
}

void Fft1Scheduler::hand_out() {
    Slice& slice = slices[(oldest_slice_ + slices_out_) % slice_count()];
    slice.timf1_pos = input_index(input_);
    slice.first_block = next_free_block();
    fft1.begin(fft1_transforms_per_call);
    slice.busy = true;
    nvr_set_event(EV_F1B_WAKE + (oldest_slice_ + slices_out_) % fft1_b_threads);
    ++slices_out_;
    consume_input(input_);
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
