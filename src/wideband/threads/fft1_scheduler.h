#pragma once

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

    /// Input is waiting, but the ring's readers must move on first.
    bool held_back() const;

    /// In fast playback, the read block of the first mixer from which on several calls could be made.
    int room_block() const;

private:
    int next_free_block() const;
    bool may_start_slice() const;
    void hand_out();
    bool collect();

    // The workers take turns, so the slices that are out form a queue.
    int oldest_slice_ = 0;
    int slices_out_ = 0;
};

} // namespace nivora
