/*
 * Compares window tables with expected values, then checks the FFT descriptors built from them.
 * The descriptor tests go through descriptor_for, which writes the window power into the shared
 * genparm array before it asks for the overlap ratio, so the order of its steps matters. The last
 * test joins both parts: neighbouring pieces must add up to one where they cross over.
 */
#include "dsp/fft_descriptor.h"
#include "dsp/windows.h"

#include <gmock/gmock.h>

#include <bit>

namespace nivora {
namespace {

using testing::FloatNear;
using testing::Pointwise;

auto near(std::vector<float> expected) {
    return Pointwise(FloatNear(1e-4F), expected);
}

TEST(Windows, EachKindLaysOutTheSameShape) {
    EXPECT_THAT(make_window_float(WINDOW_FULL, 8, 2),
                near({0, .2071, .7071, 1.2071, 1.4142, 1.2071, .7071, .2071}));
    EXPECT_THAT(make_window_float(WINDOW_PAIRED, 8, 2),
                near({0, 1.4142, .2071, 1.2071, .7071, .7071, 1.2071, .2071}));
    EXPECT_THAT(make_window_float(WINDOW_REAL_HALF, 4, 2), near({0, .2071, .7071, 1.2071, 1.4142}));
    // The reciprocal of the zero at the first point has no finite value, so 1 stands there; the
    // next is 1/.1464 = 6.8284.
    EXPECT_THAT(make_window_float(WINDOW_RECIPROCAL, 8, 2), near({1, 6.8284, 2, 1.1716, 1}));
    EXPECT_THAT(make_window_float(WINDOW_FULL, 4, 0), near({1, 1, 1, 1}));
    EXPECT_THAT(make_window_short(WINDOW_FULL, 4, 2), testing::ElementsAre(0, 16384, 32767, 16384));
    // With power 1 the second point is 2.613, which times 16256 exceeds a short and is held at
    // 32766; the third, 1.4142, gives 22989.
    EXPECT_THAT(make_window_short(WINDOW_RECIPROCAL, 8, 1),
                testing::ElementsAre(0, 32766, 22989, 17595, 16256));
}

TEST(Windows, TheSpecialShapesHaveTheirEdgesWhereTheyBelong) {
    EXPECT_NEAR(1 / make_window_float(WINDOW_RECIPROCAL, 840, WINDOW_POWER_GAUSSIAN)[320], 1 / 2.7, 1e-6);
    EXPECT_NEAR(1 / make_window_float(WINDOW_RECIPROCAL, 1000, WINDOW_POWER_FLAT_TOP)[45], 0.5, 1e-6);
    EXPECT_NEAR(make_window_float(WINDOW_RAMP, 130, 0)[32], 0.5, 1e-6);
}

FftDescriptor descriptor_for(int size, int power) {
    genparm[GP_THIRD_FFT_WINDOW] = power;
    // Clearing the lowest bit makes the overlap even, so that it halves without a remainder.
    const int shared = static_cast<int>(size * window_interleave_ratio(GP_THIRD_FFT_WINDOW)) & ~1;
    FftDescriptor descriptor{size, std::countr_zero(unsigned(size)), shared, size - shared};
    make_fft_descriptor(descriptor, GP_THIRD_FFT_WINDOW);
    return descriptor;
}

TEST(FftDescriptor, TheCrossoverFollowsTheWindow) {
    EXPECT_EQ(window_overlap(2), 0.5F);
    for (const auto& [power, points] : {std::pair{0, 0}, {2, 0}, {4, 52}, {8, 16}, {9, 32}})
        EXPECT_EQ(descriptor_for(256, power).crossover_points, points) << power;
}

TEST(FftDescriptor, TwoWindowedPiecesJoinToAConstant) {
    for (const int power : {3, 4, 7}) {
        const FftDescriptor joint = descriptor_for(1024, power);
        const int first = joint.interleave_points / 2 - joint.crossover_points / 2;
        for (int i = 0; i < joint.crossover_points; ++i) {
            const float fading_in = 1 / joint.window[first + i];
            // The same sample lies new_points further on in the earlier piece. The table ends at
            // the centre, so the index is mirrored from the far end.
            const float fading_out = 1 / joint.window[joint.size - (first + i + joint.new_points)];
            EXPECT_NEAR(joint.sin2win[i] * fading_in + joint.cos2win[i] * fading_out, 1, 1e-5)
                << power << ' ' << i;
        }
    }
}

} // namespace
} // namespace nivora
