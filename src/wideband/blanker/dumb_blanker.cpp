#include "wideband/blanker/dumb_blanker.h"

namespace nivora {
namespace {

constexpr float TAILS_FROM = 4;         // peak power over the noise below which the tails are harmless
constexpr float LONGEST_TAILS = 10'000; // and above which they get no longer

/// The share of the full tails that a pulse of this strength has above the noise.
float tail_share(float peak_over_noise) {
    return peak_over_noise > TAILS_FROM ? std::sqrt(std::min(peak_over_noise / LONGEST_TAILS, 1.0F)) : 0;
}

} // namespace

int blank_strong_points(const Timf2Ring& ring, BlankerPass pass, const DumbLevels& levels,
                        StrongestPoint* strongest) {
    const int end = pass.end + 1;
    int blanked = 0;
    for (int point = pass.start + 1; (point = ring.find_power_above(point, end, levels.limit)) < end;) {
        const int first = point;
        float peak = 0;
        for (; point < end && ring.power(point) > levels.limit; ++point) {
            peak = std::max(peak, ring.power(point));
            if (strongest)
                strongest->consider(ring, point);
        }
        const float share = point < end ? tail_share(peak / levels.noise) : 0;
        const auto tail = [share](int points) {
            return static_cast<int>(std::lround(share * static_cast<float>(points)));
        };
        const int before = tail(levels.pulse_width / 2);
        const int count = before + (point - first) + tail(levels.pulse_width);
        ring.blank(first - before, count);
        blanked += count;
    }
    return blanked;
}

} // namespace nivora
