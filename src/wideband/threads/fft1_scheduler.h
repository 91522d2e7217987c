#pragma once

#include "core/base/ring_waits.h"
#include "streams/timf1.h"

#include <functional>

namespace nivora {

/// Turns the input that waits in timf1 into transforms, by itself or through the workers, and enters them
/// into the fft1 ring in the order of their input. It belongs to the wideband thread.
class Fft1Scheduler {
public:
    /// Starts and stops the workers.
    Fft1Scheduler();
    ~Fft1Scheduler();
    Fft1Scheduler(const Fft1Scheduler&) = delete;
    Fft1Scheduler& operator=(const Fft1Scheduler&) = delete;

    /// Does what can be done without waiting. Tells whether the ring has got new transforms.
    bool step();

    /// Waits for the slices that are still out and enters them.
    void drain();

    /// Input is waiting, but the ring's holding readers must move on first.
    bool held_back() const;

    /// Sleeps until those readers have made room for the next call, or a slice has come back; false when
    /// `stop()` held first.
    bool await_room(const std::function<bool()>& stop) const;

    /// Sleeps on timf1 until `wanted` bytes of input wait, or a slice has come back, or `stop()` holds. While
    /// every slice that may be out is out, input alone does not end the sleep: only a slice can be handed
    /// out next. True when the input is there.
    bool await_input(int wanted, const std::function<bool()>& stop) const;
    /// The same, but gives up at `deadline`.
    bool await_input(int wanted, const std::function<bool()>& stop, RingClock::time_point deadline) const;

private:
    int input_count(int wanted) const;
    bool slice_back() const;
    int next_free_block() const;
    bool may_start_slice() const;
    void hand_out();
    bool collect();

    /// In a run from a recording each worker holds several slices, so that it finds the next one waiting when
    /// it has done one. Live input keeps one to a worker: the input of a slice that is out is no longer held
    /// back from the device.
    const int slices_allowed_out_;
    /// The stage behind holds the ring in a run from a recording, and keeps this thread within a lead of it.
    const bool leads_;
    /// Its place in the input; the workers' transforms read from there.
    const Timf1Ring::Reader input_ = timf1_wideband();

    // The workers take turns, so the slices that are out form a queue.
    int oldest_slice_ = 0;
    int slices_out_ = 0;
};

} // namespace nivora
