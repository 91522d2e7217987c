#include "displays/polarization/pol_weights.h"

#include "displays/common/angles.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

/// `pol` holds floats.
PolWeights stored(const PolWeights& weights) {
    return {static_cast<float>(weights.c1), static_cast<float>(weights.c2), static_cast<float>(weights.c3)};
}

TEST(PolWeights, PhasingIsChannel2OverChannel1AndReadsBack) {
    for (int db = -50; db <= 50; ++db) {
        for (int phase = -180; phase <= 180; phase += 5) {
            const PolWeights weights = stored(PolWeights::from_phasing({1.0 * db, 1.0 * phase}));
            const auto ratio = std::complex(weights.c2, weights.c3) / weights.c1;
            ASSERT_NEAR(std::abs(ratio / std::polar(std::pow(10, db / 20.0), radians(phase)) - 1.0), 0, 1e-5);
            ASSERT_GE(weights.c2, 0);
            ASSERT_NEAR(weights.phasing().db, db, 0.01);
            ASSERT_NEAR(std::remainder(weights.phasing().degrees - phase, 360), 0, 0.01);
        }
    }
}

TEST(PolWeights, OneChannelAloneReadsAsTheEndOfTheRange) {
    EXPECT_EQ((PolWeights{1, 0, 0}).phasing().db, -50);
    EXPECT_EQ((PolWeights{0, 1, 0}).phasing().db, 50);
}

TEST(PolWeights, AnyCoefficientsCanBeDrawn) {
    EXPECT_NEAR(degrees(PolWeights{0.3, -0.3, 0}.normalised().angle()), 135, 1e-9);
    EXPECT_EQ((PolWeights{0, 0, 0}).normalised().c1, 1);
    EXPECT_EQ((PolWeights{NAN, 0, 0}).normalised().c1, 1);
}

TEST(PolWeights, OnlyANegligibleCorrectionIsDropped) {
    EXPECT_EQ(channel_2_correction(0.0001, 0.001), 1.0);
    EXPECT_NEAR(channel_2_correction(-6, 0).real(), 1.995, 0.001);
    EXPECT_NEAR(channel_2_correction(-6.0206, 60).imag(), std::sqrt(3), 0.001);
}

TEST(PolWeights, StepsLandOnMultiples) {
    const double cases[][3] = {{1.0, 0.2, 1.2}, {1.1, 0.2, 1.2},  {0.6, 0.2, 0.8},
                               {12.3, 5, 15},   {-12.3, -5, -15}, {15, -5, 10}};
    for (const auto& [from, step, to] : cases)
        EXPECT_NEAR(next_multiple(from, step), to, 1e-9);
}

} // namespace
} // namespace nivora
