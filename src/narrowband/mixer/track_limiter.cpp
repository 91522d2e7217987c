/*
 * Replaces a jump in the AFC's track by a ramp, in place: the speed kept in diff grows by the
 * permitted acceleration until about half the jump is made good, then shrinks again for at most as
 * many steps.
 */
#include "narrowband/mixer/track_limiter.h"

#include <algorithm>
#include <cmath>

namespace nivora {

void smooth_afc_track(AfcTrack track, int block, int newest, int mask, const TrackLimits& limits) {
    const auto next = [&] { return (block + 1) & mask; };
    const auto speed_before = [&] { return track.diff[(block - 1) & mask]; };

    const double jump = track.fq[next()] - (track.fq[block] + speed_before());
    if (std::abs(jump) < limits.acceleration) {
        track.diff[block] = track.fq[next()] - track.fq[block];
        return;
    }

    // Rewrites one more point of the track and returns how far the AFC's own value lay beyond it.
    const auto step = [&](double acceleration) {
        track.diff[block] = speed_before() + acceleration;
        const double reached = track.fq[block] + track.diff[block];
        // The AFC's own value has to be read before the next line overwrites it.
        const double missing = track.fq[next()] - reached;
        track.fq[next()] = std::max(limits.lowest, std::min(reached, limits.highest));
        block = next();
        return missing;
    };

    const double acceleration = jump >= 0 ? limits.acceleration : -limits.acceleration;
    int steps = 0;
    double missing = 0;
    // With acceleration 1, speed 0 and a track going from 0 to a steady 10, three steps reach 1, 3
    // and 6; three braking steps then reach 8, 9 and 9, ending at speed 0.
    do {
        missing = step(acceleration);
        ++steps;
    } while (std::abs(missing) > std::abs(jump) / 2 && block != newest);

    bool short_of_track = missing != 0;
    for (; steps > 0 && block != newest && short_of_track; --steps)
        short_of_track = step(-acceleration) * missing > 0;
}

} // namespace nivora
