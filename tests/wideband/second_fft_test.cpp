#include "dsp/signals.h"
#include "wideband/fft2/second_fft.h"
#include "wideband/fft2/second_transformer.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace nivora::test {
namespace {

class SecondFftStage : public ReceiveChain {
protected:
    SecondFftStage() {
        genparm[GP_ENABLE_SECOND_FFT] = 1;
        genparm[GP_SECOND_FFT_BANDWIDTH_FACTOR] = 2;
        wg.waterfall_avgnum = 1000; // no waterfall line
        EXPECT_TRUE(build());
        start_second_fft();
    }
    ~SecondFftStage() override { release_second_fft(); }
};

// The stage works from where the reader it is handed stands and into the ring it is handed, steps as the
// shape says, and across the end of either ring; the run's own rings stay where they are, and untouched.
TEST_F(SecondFftStage, TransformsFromTheReaderItIsHandedIntoTheRingItIsHanded) {
    ASSERT_GT(fft2_size, 0);
    ASSERT_FALSE(fft2_mmx);
    Fft2Shape shape = fft2_shape();
    shape.timf2_step = 3 * shape.point_values; // a step of the test's own, not the run's
    const int point_values = shape.point_values;
    const auto values = noise(static_cast<int>(timf2.timf2_float.size() / 2), 7);
    for (std::size_t i = 0; i < values.size(); ++i) {
        timf2.timf2_float[2 * i] = 1000 * values[i].real();
        timf2.timf2_float[2 * i + 1] = 1000 * values[i].imag();
    }

    RingPositions<1> input("timf2", {"second FFT"});
    input.shape(timf2.size());
    Fft2Ring output("fft2", {"first mixer"});
    output.shape(fft2.size());
    std::vector<float> transforms(fft2.fft2_float.size());
    std::vector<float> powers(fft2.fft2_power.size());
    std::vector<float> power_sum(fft2.fft2_power_sum.size());
    output.fft2_float = transforms;
    output.fft2_power = powers;
    output.fft2_power_sum = power_sum;
    // The first transform reaches across the end of timf2, the second lands in fft2's first block.
    input.rewind(input.size() - fft2_size / 2 * point_values);
    output.rewind(output.size() - 1);
    input.publish(3 * fft2_size * point_values);

    SecondTransformer reference({.size = fft2_size,
                                 .window_power = genparm[GP_SECOND_FFT_WINDOW],
                                 .fixed_point = false,
                                 .halvings = 0},
                                Timf2Ring::current());
    std::vector<Complex> expected(twice_rf_channels / 2 * fft2_size);
    for (int n = 0; n < 2; ++n) {
        const RingPositions<1>::Position from = input.position(TIMF2_FFT2);
        const int block = output.index(output.written());
        run_fft2(input, TIMF2_FFT2, output, shape);

        EXPECT_EQ(input.position(TIMF2_FFT2), from + shape.timf2_step);
        EXPECT_EQ(output.written(), output.size() + n);
        reference.transform(input.index(from) / point_values, expected);
        const std::span<const Complex> made = fft2_transform(output, block);
        ASSERT_TRUE(std::ranges::equal(made, expected)) << n;
        EXPECT_FLOAT_EQ(output.fft2_power[std::size_t(block) * fft2_size + 5], std::norm(made[5]));
    }
    EXPECT_EQ(timf2.position(TIMF2_FFT2), 0);
    EXPECT_EQ(fft2.written(), 0);
    EXPECT_TRUE(std::ranges::all_of(fft2.fft2_float, [](float value) { return value == 0; }));
}

} // namespace
} // namespace nivora::test
