#include "wideband/fft2/second_fft.h"

#include "dsp/signals.h"
#include "wideband/fft2/second_transformer.h"
#include "wideband/rings/fft2.h"
#include "wideband/timf2_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace nivora::test {

namespace {

constexpr int POINTS = 1024; // in timf2
constexpr int BLOCKS = 4;    // in fft2

// A stage over rings of its own: it works from where the reader it is handed stands and into the ring it is
// handed, steps as its shape says, and across the end of either ring.
TEST(SecondFft, TransformsFromItsReaderIntoItsRingAcrossBothEnds) {
    const Fft2Shape shape{.fft2_n = 8,
                          .fft2_size = 256,
                          .fft1_n = 6,
                          .fft2_timf2_step = 3 * 4, // three points
                          .fft2_block_floats = 2 * 256,
                          .twice_rf_channels = 2,
                          .window_power = 2};
    const int point_values = shape.point_values();
    const OwnedRing points(POINTS, 1, true);
    const auto values = noise(2 * POINTS, 7);
    for (int point = 0; point < POINTS; ++point) {
        points->set_weak(point, 0, 1000.0F * values[2 * point]);
        points.set_strong(point, 0, 1000.0F * values[2 * point + 1]);
    }
    points->update_power(0, POINTS);

    Timf2ChannelRing input("timf2", {{TIMF2_FFT2, "second FFT"}});
    input.shape(POINTS * point_values);
    Fft2Ring output("fft2", {{FFT2_MIX1, "first mixer"}});
    output.shape(BLOCKS);
    std::vector<float> transforms(std::size_t(BLOCKS) * shape.fft2_block_floats);
    output.fft2_float = transforms;
    // The first transform reaches across the end of timf2, the second lands in fft2's first block.
    input.rewind(input.size() - shape.fft2_size / 2 * point_values);
    output.rewind(output.size() - 1);
    input.publish(3 * shape.fft2_size * point_values);

    SecondFft stage(shape, points, input.reader(TIMF2_FFT2), output);
    SecondTransformer reference(
        {.fft2_size = shape.fft2_size, .window_power = shape.window_power, .fft2_mmx = false, .halvings = 0},
        points);
    std::vector<Complex> expected(shape.fft2_size);
    for (int n = 0; n < 2; ++n) {
        const Timf2ChannelRing::Position from = input.reader(TIMF2_FFT2).position();
        const Timf2ChannelRing::Position written = output.written();
        const SecondFft::Made made = stage.run_fft2();
        EXPECT_EQ(made.block, output.index(written));
        EXPECT_EQ(output.written(), written) << "published before the caller has measured it";
        stage.publish();

        EXPECT_EQ(input.reader(TIMF2_FFT2).position(), from + shape.fft2_timf2_step);
        EXPECT_EQ(output.written(), written + 1);
        reference.transform(input.index(from) / point_values, expected);
        const auto stored = as_complex(
            std::span(transforms)
                .subspan(std::size_t(made.block) * shape.fft2_block_floats, shape.fft2_block_floats));
        ASSERT_TRUE(std::ranges::equal(stored, expected)) << n;
        ASSERT_TRUE(std::ranges::equal(made.bins, expected)) << n;
    }
    EXPECT_EQ(output.index(output.written()), 1);
}

} // namespace
} // namespace nivora::test
