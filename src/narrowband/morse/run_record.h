#pragma once

#include "narrowband/morse/keying_signal.h"

namespace nivora {

/// Key up and key down as run lengths: +n in the n-th sample of a key-down run, -n in a key-up run.
/// From any sample, one subtraction leads to the end of the run before.
class RunRecord {
public:
    RunRecord(std::span<std::int16_t> ring, SamplePos start)
        : cw_runs_ptr(start), cw_region_start(start), ring_(ring) {}

    SamplePos cw_runs_ptr;     ///< the record is final up to here
    SamplePos cw_region_start; ///< backward walks stop here

    int operator[](SamplePos position) const { return ring_at(ring_, position); }

    /// Extends the record to `settled`, and leaves `cw_runs_ptr` at the end of the last pause between
    /// characters: what follows it is done again next time, since its threshold may still rise.
    void update_cw_runs(const KeyingSignal& signal, SamplePos settled, float cwbit_pts);
    /// The same, but any key-up sample will do.
    void update_cw_runs_to_key(const KeyingSignal& signal, SamplePos settled);

    /// The last sample of the run before the one at `position`.
    SamplePos previous_run(SamplePos position) const;
    /// The first position from there on at which the key is not as `down` says, or `cw_runs_ptr`.
    SamplePos skip_run(SamplePos position, bool down) const;

private:
    void update(const KeyingSignal& signal, SamplePos settled, int least_pause);

    std::span<std::int16_t> ring_;
};

} // namespace nivora
