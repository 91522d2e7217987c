#pragma once

#include "dsp/fft/fft.h"

namespace nivora {

enum TriggerMode { TRIGGER_LOW_RISE, TRIGGER_LOW_FALL, TRIGGER_HIGH_RISE, TRIGGER_HIGH_FALL, TRIGGER_MODES };

/// Takes half-overlapped, sine-squared transforms back to time and keeps the envelope and the frequency.
class EnvelopeRecorder {
public:
    using Index = long; ///< points from the start

    struct Point {
        float amplitude;
        float phase_step; ///< radians since the point before; negative for a positive frequency
    };

    /// Both sizes are powers of two.
    EnvelopeRecorder(int transform_size, int ring_points);

    /// Adds half a transform of points; the first of a stretch only fills the overlap. `spectrum` has zero
    /// frequency first, and is overwritten.
    void timf2_oscill_transform(std::span<Complex> spectrum);

    Index end() const { return end_; }
    int ring_points() const { return static_cast<int>(ring_.size()); }

    /// Begins a new stretch of points, for sampling that resumes after a gap: the next transform only fills
    /// the overlap, and nothing before the stretch is shown as if it led up to it.
    void restart();

    /// Zeros outside what is kept.
    Point at(Index index) const;

    /// An edge of the strongest point between `from` and `to`. A rising edge may lie up to `reach` before
    /// `from`.
    Index timf2_oscill_trigger(Index from, Index to, int reach, TriggerMode mode) const;

private:
    Fft fft_;
    std::vector<Complex> tail_;
    std::vector<Point> ring_;
    Complex newest_ = 0;
    Index end_ = 0;
    Index start_ = 0;     ///< of the newest stretch
    bool primed_ = false; ///< the overlap holds the half transform before the next
};

} // namespace nivora
