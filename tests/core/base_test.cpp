#include "core/base/random.h"
#include "core/base/ring.h"
#include "core/base/ring_lap.h"
#include "core/base/saturate.h"
#include "core/screen/scale_step.h"

#include <gtest/gtest.h>

#include <random>

namespace nivora {
namespace {

TEST(Random, FollowsTheMinimalStandardGenerator) {
    std::minstd_rand0 oracle(4711);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(nvr_random() * 0x1p31, oracle()) << i;
}

TEST(Random, GaussHasZeroMeanAndTheAskedVariance) {
    for (const int n : {0, 4}) {
        constexpr int COUNT = 100000;
        double sum = 0, squares = 0;
        for (int i = 0; i < COUNT; ++i) {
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
    for (auto [size, rounded, n] :
         {std::tuple{0, 1, 0}, {1, 1, 0}, {5, 8, 3}, {8, 8, 3}, {2147483647, 1 << 30, 30}}) {
        EXPECT_EQ(make_power_of_2(size), n);
        EXPECT_EQ(size, rounded);
    }
}

TEST(Ring, AReaderSeesWhenTheWriterHasComeRoundToItsBlock) {
    constexpr int MASK = 15;
    constexpr unsigned NEAR_WRAP = 0xFFFFFFF9;
    // The reader is put `behind` transforms behind the writer's next block, or takes up a finished one
    // there; the writer then begins `more` transforms while the reader copies.
    const struct {
        unsigned begun;
        int behind;
        bool placed;
        unsigned more;
        bool overtaken;
    } cases[] = {
        {0, 0, true, 16, false},        {0, 0, true, 17, true},          {40, 3, true, 13, false},
        {40, 3, true, 14, true},        {40, 1, false, 15, false},       {40, 1, false, 16, true},
        {40, 16, false, 0, false},      {40, 16, false, 1, true},        {NEAR_WRAP, 2, true, 14, false},
        {NEAR_WRAP, 2, true, 15, true}, {NEAR_WRAP, 1, false, 16, true}, {5, 4, false, 12, false},
    };
    for (const auto& c : cases) {
        BegunCount writer;
        writer.begin(c.begun);
        const int block = int(c.begun - unsigned(c.behind)) & MASK;
        LapWatch reader;
        if (c.placed)
            reader.place(block, writer, MASK);
        else
            reader.follow(block, writer, MASK);
        writer.begin(c.more);
        EXPECT_EQ(reader.overtaken(writer, MASK), c.overtaken) << c.begun << " " << c.behind << " " << c.more;
    }
}

TEST(Ring, AReaderThatKeepsUpIsNeverOvertaken) {
    constexpr int MASK = 7;
    BegunCount writer;
    LapWatch reader;
    reader.place(0, writer, MASK);
    for (int transform = 0; transform < 100; ++transform) {
        writer.begin(1); // the writer stays a whole ring ahead at most
        if (transform >= MASK) {
            EXPECT_FALSE(reader.overtaken(writer, MASK)) << transform;
            reader.advance(MASK);
        }
    }
    writer.begin(2); // the writer begins the block of the transform that the reader takes next
    EXPECT_TRUE(reader.overtaken(writer, MASK));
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
