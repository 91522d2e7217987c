/*
 * Searches a pass for power above a limit, climbs from each candidate to the peak of its group,
 * subtracts the pulse shape there and flags the region as handled. The search then resumes from
 * the same candidate, so weaker pulses around a strong one get their turn after it.
 */
#include "wideband/blanker/clever_blanker.h"

#include "wideband/blanker/pulse_fit.h"

namespace nivora {
namespace {

constexpr float FAINTEST_PEAK = 10;

} // namespace

CleverBlanker::CleverBlanker(Timf2Ring ring, ImpulseShape shape)
    : ring_(ring), shape_(std::move(shape)), blanker_flags_(ring.points()) {}

CleverBlanker::Result CleverBlanker::run(BlankerPass pass, const Levels& levels, StrongestPoint& strongest) {
    forget(pass);
    int pulses = 0;
    int point = pass.start;
    while ((point = next_candidate(point, pass.end, levels.limit)) < pass.end) {
        // Without a peak, point stays at the candidate and becomes the stop, so that the next pass
        // can meet the whole pulse.
        const std::optional<int> peak = find_peak(point, pass.end);
        if (!peak)
            break;
        if (handled(*peak - 1) || handled(*peak + 1)) {
            point = skip_slope(*peak, pass.end);
            continue;
        }
        strongest.consider(ring_, *peak);
        pulses += subtract_pulse(ring_, shape_, *peak, levels.noise, levels.gain);
        // Flagged whatever subtract_pulse returned; otherwise the same peak would be found again
        // without end.
        blanker_mark(*peak, pass);
    }
    return {pulses, point};
}

void CleverBlanker::forget(BlankerPass pass) {
    // One point more than the pass, since find_peak may look at the end point itself. Flags before
    // the start stay as they were.
    ring_.for_each_piece(pass.start, pass.end - pass.start + 1, [&](auto, auto piece, int done) {
        std::fill_n(blanker_flags_.begin() + ring_.wrap(pass.start + done), piece.size(), 0);
    });
}

int CleverBlanker::next_candidate(int point, int end, float limit) const {
    while ((point = ring_.find_power_above(point, end, limit)) < end && handled(point))
        ++point;
    return point;
}

/// The first maximum from `candidate` on that nothing within reach exceeds; none if that is still open at
/// `end`.
std::optional<int> CleverBlanker::find_peak(int candidate, int end) const {
    int peak = candidate;
    float highest = FAINTEST_PEAK;
    // Each new maximum pushes the end of the scan along: with a reach of 10, a start at 100 and a
    // higher point at 106, the scan runs to 115 before 106 is accepted.
    for (int point = candidate; point < peak + shape_.reach(); ++point) {
        if (point > end)
            return std::nullopt;
        if (ring_.power(point) > highest && !handled(point)) {
            highest = ring_.power(point);
            peak = point;
        }
    }
    return peak;
}

/// The next point at which the power rises again.
int CleverBlanker::skip_slope(int peak, int end) const {
    int point = peak + 1;
    while (point < end && (handled(point) || ring_.power(point) <= ring_.power(point - 1)))
        ++point;
    return point;
}

/// Takes the pulse out of the search, with its slopes for as far as they fall.
void CleverBlanker::blanker_mark(int peak, BlankerPass pass) {
    int first = peak - shape_.half_width();
    int last = peak + shape_.half_width();
    while (first - 1 > pass.start && ring_.power(first - 1) < ring_.power(first))
        --first;
    while (last + 1 < pass.end && ring_.power(last + 1) < ring_.power(last))
        ++last;
    for (int point = first; point <= last; ++point)
        set_handled(point);
}

} // namespace nivora
