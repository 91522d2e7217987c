/*
 * Checks the random numbers, the saturating conversions and the rounding of ring sizes and scale
 * steps. make_power_of_2 and adjust_scale change their argument and also return a value, so both
 * results are compared.
 */
#include "core/base/random.h"
#include "core/base/ring.h"
#include "core/base/saturate.h"
#include "core/screen/scale_step.h"

#include <gtest/gtest.h>

#include <random>

namespace nivora {
namespace {

TEST(Random, FollowsTheMinimalStandardGenerator) {
    // Nothing seeds nvr_random here, so it must start from 4711 with no number drawn before. Times
    // 2^31 its fraction is the oracle's whole number, without rounding.
    std::minstd_rand0 oracle(4711);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(nvr_random() * 0x1p31, oracle()) << i;
}

TEST(Random, GaussHasZeroMeanAndTheAskedVariance) {
    for (const int n : {0, 4}) {
        constexpr int COUNT = 100000;
        double sum = 0, squares = 0;
        for (int i = 0; i < COUNT; ++i) {
            // The variance asked for is 2^n, so the division by 2^(n/2), 4 for n = 4, brings it to
            // 1.
            const double value = nvr_gauss(n) / std::exp2(0.5 * n);
            sum += value;
            squares += value * value;
        }
        EXPECT_NEAR(sum / COUNT, 0, 0.01);
        EXPECT_NEAR(squares / COUNT, 1, 0.02);
    }
}

TEST(Saturate, HoldsAtTheLimitsAndForNonNumbers) {
    EXPECT_EQ(saturate(2147483648.0f), 2147483647);
    EXPECT_EQ(saturate(-INFINITY), -2147483647 - 1);
    EXPECT_EQ(saturate(NAN), 0);
    EXPECT_EQ(saturate(-2.9), -2);
    EXPECT_EQ(saturate<std::int16_t>(-40000), -32768);
    EXPECT_EQ(saturate<std::uint8_t>(-0.5), 0);
    EXPECT_EQ(saturate_round<std::int16_t>(32767.6), 32767);
    EXPECT_EQ(clamp_to_int(NAN, 3, 9), 3);
}

TEST(Ring, SizesRoundUpToAPowerOfTwo) {
    // The last size is the exception to rounding up: 2^31 does not fit an int, so it becomes 2^30.
    for (auto [size, rounded, n] :
         {std::tuple{0, 1, 0}, {1, 1, 0}, {5, 8, 3}, {8, 8, 3}, {2147483647, 1 << 30, 30}}) {
        EXPECT_EQ(make_power_of_2(size), n);
        EXPECT_EQ(size, rounded);
    }
}

TEST(ScaleStep, RoundsUpToTwoFiveOrTen) {
    for (auto [step, rounded, digit] :
         {std::tuple{3.0, 5.0, 5}, {7, 10, 1}, {0.3, 0.5, 5}, {1.5, 2, 2}, {1800, 2000, 2}}) {
        EXPECT_EQ(adjust_scale(step), digit);
        EXPECT_DOUBLE_EQ(step, rounded);
    }
    for (double step : {0.0, -1.0, 1.0 * INFINITY, 1.0 * NAN}) {
        adjust_scale(step);
        EXPECT_TRUE(step > 0 && std::isfinite(step));
    }
}

} // namespace
} // namespace nivora
