#include "displays/ad_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace nivora {
namespace {

/// A ring of I/Q frames, 16 or 32 bits a word, all quiet but one peak on Q.
template <class Sample>
std::vector<std::uint8_t> ring_with_peak(int frames, int peak_frame, Sample peak) {
    std::vector<std::uint8_t> ring(frames * 2 * sizeof(Sample));
    for (int frame = 0; frame < frames; ++frame) {
        const Sample pair[2] = {static_cast<Sample>(frame % 7), frame == peak_frame ? peak : Sample{-3}};
        std::memcpy(&ring[frame * sizeof pair], pair, sizeof pair);
    }
    return ring;
}

TEST(AdExtremes, EveryFrameCountsAcrossTheRingsEnd) {
    // 4096 frames, far more than a screen shows; the span wraps from the last quarter into the first.
    const auto ring = ring_with_peak<std::int16_t>(4096, 17, 32767);
    AdExtremes in_phase, quadrature;
    widen_ad_extremes(in_phase, ring, 3 * 4096, 1024, 4, 0, false);
    widen_ad_extremes(quadrature, ring, 3 * 4096, 1024, 4, 1, false);
    EXPECT_EQ(in_phase.max, 6);
    EXPECT_EQ(in_phase.min, 0);
    EXPECT_EQ(quadrature.max, 32767);
    EXPECT_EQ(quadrature.min, -3);

    AdExtremes before_the_peak;
    widen_ad_extremes(before_the_peak, ring, 0, 17 * 4, 4, 1, false);
    EXPECT_EQ(before_the_peak.max, -3) << "the frame at `to` is not yet taken";
}

TEST(AdExtremes, WideSamplesAreShownIn16BitUnits) {
    const auto ring = ring_with_peak<std::int32_t>(64, 40, -(1 << 30));
    AdExtremes quadrature{.max = 5, .min = 0};
    widen_ad_extremes(quadrature, ring, 0, 0 + 63 * 8, 8, 1, true);
    EXPECT_EQ(quadrature.min, -(1 << 30) / 2048);
    EXPECT_EQ(quadrature.max, 5) << "what was seen before is kept";
}

} // namespace
} // namespace nivora
