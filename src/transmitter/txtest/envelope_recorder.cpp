/*
 * Joins half-overlapped transforms into a running record of amplitude and phase step, and searches
 * it for edges. Each transform is added to the half kept from the one before, so they must come in
 * order, with restart() after a gap.
 */
#include "transmitter/txtest/envelope_recorder.h"

#include <algorithm>
#include <utility>

namespace nivora {

EnvelopeRecorder::EnvelopeRecorder(int transform_size, int ring_points)
    : fft_(transform_size), tail_(transform_size / 2), ring_(ring_points) {}

void EnvelopeRecorder::timf2_oscill_transform(std::span<Complex> spectrum) {
    fft_.forward(spectrum);
    if (!std::exchange(primed_, true)) {
        std::ranges::copy(spectrum.subspan(tail_.size()), tail_.begin());
        return;
    }
    for (std::size_t i = 0; i < tail_.size(); ++i) {
        const Complex sample = tail_[i] + spectrum[i];
        // After restart() newest_ is 0, so the first point of a stretch gets a phase step of 0
        // instead of an angle against a sample from before the gap.
        const Complex turn = sample * std::conj(newest_);
        ring_[end_++ & (ring_points() - 1)] = {std::sqrt(std::norm(sample)),
                                               turn == 0.0f ? 0 : std::arg(turn)};
        newest_ = sample;
        tail_[i] = spectrum[tail_.size() + i];
    }
}

void EnvelopeRecorder::restart() {
    start_ = end_;
    newest_ = 0;
    primed_ = false;
}

EnvelopeRecorder::Point EnvelopeRecorder::at(Index index) const {
    const Index first_kept = std::max(start_, end_ - ring_points());
    return index < end_ && index >= first_kept ? ring_[index & (ring_points() - 1)] : Point{};
}

EnvelopeRecorder::Index EnvelopeRecorder::timf2_oscill_trigger(Index from, Index to, int reach,
                                                               TriggerMode mode) const {
    Index position = from;
    for (Index i = from; i < to; ++i)
        if (at(i).amplitude > at(position).amplitude)
            position = i;

    const bool rising = mode == TRIGGER_LOW_RISE || mode == TRIGGER_HIGH_RISE;
    const float level = (mode < TRIGGER_HIGH_RISE ? 0.1f : 0.95f) * at(position).amplitude;
    const Index limit = rising ? from - reach : to;
    // The step is taken even after a point has passed, so the result lies one beyond it: with a
    // peak of 100 at 50 and 47 the first point under 10, a low rise gives 46.
    for (bool passed = false; !passed && position != limit; position += rising ? -1 : +1)
        passed = at(position).amplitude < level;
    return position;
}

} // namespace nivora
