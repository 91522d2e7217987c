/*
 * Holds the polarization weights to the phasing they stand for: the ratio (c2 + i c3) / c1 carries
 * the level and phase of channel 2 over channel 1. Weights made by from_phasing() are narrowed to
 * float before they are read back or handed to resolve_polarizations(), so the tolerances cover
 * that rounding too. The remaining tests take degenerate weights, the correction of channel 2 and
 * the stepping to multiples.
 */
#include "displays/polarization/pol_weights.h"

#include "displays/common/angles.h"
#include "displays/hires/hires_power.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace nivora {
namespace {

/// `pol` holds floats.
PolWeights stored(const PolWeights& weights) {
    return {static_cast<float>(weights.c1), static_cast<float>(weights.c2), static_cast<float>(weights.c3)};
}

TEST(PolWeights, PhasingIsChannel2OverChannel1AndReadsBack) {
    double worst_db = 0, worst_degrees = 0;
    for (int db = -50; db <= 50; ++db) {
        for (int phase = -180; phase <= 180; phase += 5) {
            const PolWeights weights = stored(PolWeights::from_phasing({1.0 * db, 1.0 * phase}));
            const auto ratio = std::complex(weights.c2, weights.c3) / weights.c1;
            // Dividing by the expected ratio tests level and phase at once, as a relative error.
            // For 20 dB and 90 degrees the expected ratio is 10i.
            ASSERT_NEAR(std::abs(ratio / std::polar(std::pow(10, db / 20.0), radians(phase)) - 1.0), 0, 1e-5);
            // Turning the sign of all three weights leaves the ratio as it is, so the sign is
            // fixed by keeping c2 from going negative. At 180 degrees it is therefore c1 that is
            // negative.
            ASSERT_GE(weights.c2, 0);
            ASSERT_NEAR(weights.phasing().db, db, 0.01);
            // The remainder makes -180 and 180 degrees the same angle: a difference of 360 counts
            // as 0.
            ASSERT_NEAR(std::remainder(weights.phasing().degrees - phase, 360), 0, 0.01);
            const auto exact = std::complex(weights.c2, weights.c3) / weights.c1;
            worst_db = std::max(worst_db, std::abs(20 * std::log10(std::abs(exact)) - db));
            worst_degrees =
                std::max(worst_degrees, std::abs(std::remainder(degrees(std::arg(exact)) - phase, 360)));
        }
    }
    std::printf("stored and read back: within %.5f dB and %.5f degrees before rounding\n", worst_db,
                worst_degrees);
}

TEST(PolWeights, TheHighResolutionGraphSplitsAPhasedSignalFromItsCrossPolarization) {
    // A clean carrier whose channel 2 is 6 dB up and 60 degrees ahead, summed over many second-FFT transforms
    // with a little noise, and resolved with the polarization set to just that.
    const PolWeights weights = stored(PolWeights::from_phasing({6, 60}));
    const std::complex<double> ahead = std::polar(std::pow(10, 6 / 20.0), radians(60.0));
    std::mt19937 random;
    std::normal_distribution<float> noise(0, 1e-3F);
    CrossPower sum;
    for (int transform = 0; transform < 200; ++transform) {
        // The phase common to both channels turns by 0.7 radians a transform. It cancels in the
        // cross power, so the 200 sums still add up.
        const Complex x = std::polar(1.0F, 0.7F * transform);
        const Complex y = Complex(ahead) * x;
        sum +=
            cross_power(x + Complex(noise(random), noise(random)), y + Complex(noise(random), noise(random)));
    }
    const auto [listened, crossed] =
        resolve_polarizations(sum, static_cast<float>(weights.c1),
                              Complex(static_cast<float>(weights.c2), static_cast<float>(weights.c3)));
    // The floor keeps the division finite when the crossed power comes out as zero or slightly
    // negative.
    const double db = 10 * std::log10(listened / std::max(crossed, 1e-30F));
    std::printf("the second power is %.1f dB below the first\n", db);
    // Noise of 1e-3 in each part lies about 57 dB below channel 1, so 30 dB leaves a wide margin.
    EXPECT_GE(db, 30);
}

TEST(PolWeights, OneChannelAloneReadsAsTheEndOfTheRange) {
    // A ratio of zero or infinity has no finite level in dB, so it reads as exactly -50 or 50.
    EXPECT_EQ((PolWeights{1, 0, 0}).phasing().db, -50);
    EXPECT_EQ((PolWeights{0, 1, 0}).phasing().db, 50);
}

TEST(PolWeights, AnyCoefficientsCanBeDrawn) {
    // 135 degrees is the angle of (-0.3, 0.3), the same weights with their signs turned to make c2
    // positive.
    EXPECT_NEAR(degrees(PolWeights{0.3, -0.3, 0}.normalised().angle()), 135, 1e-9);
    // All zeros or a NaN cannot be scaled to unit length, and channel 1 alone takes their place.
    EXPECT_EQ((PolWeights{0, 0, 0}).normalised().c1, 1);
    EXPECT_EQ((PolWeights{NAN, 0, 0}).normalised().c1, 1);
}

TEST(PolWeights, OnlyANegligibleCorrectionIsDropped) {
    EXPECT_EQ(channel_2_correction(0.0001, 0.001), 1.0);
    // The correction undoes the error: -6 dB needs a factor of 10^(6/20) = 1.995.
    EXPECT_NEAR(channel_2_correction(-6, 0).real(), 1.995, 0.001);
    EXPECT_NEAR(channel_2_correction(-6.0206, 60).imag(), std::sqrt(3), 0.001);
}

TEST(PolWeights, StepsLandOnMultiples) {
    // The sign of the step gives the direction, and a start already on a multiple moves on to the
    // next. In doubles 0.6 / 0.2 falls just short of 3, yet the answer must be 0.8 and not 0.6
    // again.
    const double cases[][3] = {{1.0, 0.2, 1.2}, {1.1, 0.2, 1.2},  {0.6, 0.2, 0.8},
                               {12.3, 5, 15},   {-12.3, -5, -15}, {15, -5, 10}};
    for (const auto& [from, step, to] : cases)
        EXPECT_NEAR(next_multiple(from, step), to, 1e-9);
}

} // namespace
} // namespace nivora
