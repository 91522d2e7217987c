/*
 * Sends signals through a first FFT and a BackTransformer and compares what lands in the timf2
 * ring with the input. RoundTrip does the work in its constructor: for each block it calls split,
 * which sorts the bins into weak and strong by the mask, and then write, which puts the block at
 * its place in the ring. Most checks read the finished ring through for_each_point. The last two
 * tests drive the stage directly, to see when it reads the mask again and how 16 bits clip.
 */
#include "wideband/timf2/back_transformer.h"

#include "wideband/timf2_fixture.h"

#include <gtest/gtest.h>

namespace nivora::test {
namespace {

constexpr int SIZE = 256;
constexpr int RING_POINTS = 2048;
constexpr int HALVINGS = 4;

struct Variant {
    int channels = 1;
    int window_power = 2;
    int interleave_points = SIZE / 2;
    bool float_ring = true;
    bool fixed_point = false;
};

/// Sends one signal through the first FFT and back, starting just before the ring wraps. A second RF channel
/// gets the same, turned by a quarter cycle.
class RoundTrip {
public:
    static constexpr int START = RING_POINTS - 300;
    static constexpr int LENGTH = 1500;

    // Unless the blocks overlap by exactly half, timf2 lags the input by half the overlap: 148
    // shared points give a lag of 74, while 128 and 0 give none.
    RoundTrip(const Variant& variant, std::span<const Complex> input, std::span<const float> mask)
        : ring(RING_POINTS, variant.channels, variant.float_ring),
          lag(2 * variant.interleave_points == SIZE ? 0 : variant.interleave_points / 2) {
        BackTransformer stage(
            {SIZE, variant.interleave_points, variant.window_power, HALVINGS, variant.fixed_point}, ring);
        // Blocks advance by the points they do not share. The default overlap of 128 gives ten
        // blocks, starting at 0, 128 and so on up to 1152.
        for (int first = 0; first + SIZE <= LENGTH; first += SIZE - variant.interleave_points) {
            // Channels are interleaved within a bin: bin 0 of both channels, then bin 1 of both.
            std::vector<Complex> bins;
            for (const Complex bin : first_fft_of(input.subspan(first, SIZE), variant.window_power))
                for (int channel = 0; channel < variant.channels; ++channel)
                    bins.push_back(channel == 0 ? bin : bin * Complex(0, 1));
            weak_bins = stage.split(bins, mask, {0, SIZE - 1});
            stage.write((START + first) % RING_POINTS); // as timf2's index, which wraps
        }
    }

    /// Over the input samples for which timf2 is complete.
    template <class Visit>
    void for_each_point(Visit visit) const {
        // Samples 256 to 987 remain. Their points run past RING_POINTS, so the ring's accessors
        // are left to wrap them.
        for (int sample = SIZE; sample < LENGTH - 2 * SIZE; ++sample)
            visit(sample, START + sample - lag);
    }

    OwnedRing ring;
    int lag;
    int weak_bins = 0;
};

TEST(BackTransform, GivesTheConjugateInputAtALevelAmplitude) {
    const struct {
        Variant variant;
        // Relative error in amplitude. Power goes with the square, so it is allowed twice as much.
        double tolerance;
    } cases[] = {
        {{}, 1e-3}, // 0.01 dB
        {{.channels = 2}, 1e-3},
        {{.window_power = 0, .interleave_points = 0}, 1e-3},
        {{.window_power = 3, .interleave_points = 148}, 1e-3},
        {{.channels = 2, .float_ring = false}, 0.01},
        {{.float_ring = false, .fixed_point = true}, 0.02},
        {{.channels = 2,
          .window_power = 4,
          .interleave_points = 162,
          .float_ring = false,
          .fixed_point = true},
         0.03},
    };
    const auto input = tone(RoundTrip::LENGTH, 0.1234, 60);
    for (const auto& [variant, tolerance] : cases) {
        SCOPED_TRACE(&variant - &cases[0].variant);
        const RoundTrip trip(variant, input, std::vector<float>(SIZE));
        const float window_peak = make_window_float(WINDOW_FULL, SIZE, variant.window_power)[SIZE / 2];
        // An unscaled transform there and back multiplies by SIZE, and each halving takes a factor
        // of two: 256 / 16 leaves 16 times the middle of the window.
        const float gain = window_peak * SIZE / (1 << HALVINGS);
        EXPECT_EQ(trip.weak_bins, SIZE);
        trip.for_each_point([&](int sample, int point) {
            // Zero frequency sits at bin SIZE / 2, and a shift by half the spectrum flips the sign
            // of odd samples. Block steps are even in each case (128, 256, 108, 94), so the parity
            // of the sample number holds across blocks.
            const Complex expected = std::conj(input[sample]) * (sample % 2 == 0 ? gain : -gain);
            // A float ring holds the sum of both channels' powers, a 16-bit ring the level of one
            // channel.
            const float power = std::norm(expected) * (variant.float_ring ? variant.channels : 1);
            ASSERT_LT(std::abs(trip.ring->weak(point, 0) / expected - 1.0F), tolerance);
            ASSERT_NEAR(trip.ring->power(point) / power, 1, 2 * tolerance);
            ASSERT_EQ(trip.ring->strong(point, 0), Complex());
            if (variant.channels == 2) {
                ASSERT_LT(std::abs(trip.ring->weak(point, 1) / expected - Complex(0, 1)), tolerance);
            }
        });
    }
}

// A tone at 40.5 / SIZE lies 40.5 bins above the centre at 128, thus at 168.5. Bins 164 to 173
// surround it evenly, and the zeros elsewhere mean weak.
std::vector<float> mask_around_bin_168_and_a_half(float factor) {
    std::vector<float> mask(SIZE);
    std::fill_n(mask.begin() + 164, 10, factor);
    return mask;
}

TEST(BackTransform, MovesMaskedBinsToTheStrongPartAndLosesNothing) {
    const auto input = tone(RoundTrip::LENGTH, 40.5 / SIZE, 60);
    const RoundTrip whole({}, input, std::vector<float>(SIZE));
    const RoundTrip split({}, input, mask_around_bin_168_and_a_half(0.25F));
    double weak = 0;
    double total = 0;
    // In a float ring the factor 0.25 does not scale the strong part: weak and strong must add up
    // to the unmasked result.
    split.for_each_point([&](int, int point) {
        const Complex expected = whole.ring->weak(point, 0);
        ASSERT_LT(std::abs(split.ring->weak(point, 0) + split.ring->strong(point, 0) - expected),
                  1e-5 * std::abs(expected));
        weak += split.ring->power(point);
        total += std::norm(expected);
    });
    EXPECT_EQ(split.weak_bins, SIZE - 10);
    EXPECT_LT(db(weak / total), -50);
    RecordProperty("weak_db", std::to_string(db(weak / total)));
}

TEST(BackTransform, InSixteenBitsAttenuatesStrongBinsByTheirFactor) {
    const auto input = tone(RoundTrip::LENGTH, 40.5 / SIZE, 60);
    const RoundTrip marked({.float_ring = false}, input, mask_around_bin_168_and_a_half(BinMask::MARKED));
    const RoundTrip attenuated({.float_ring = false}, input, mask_around_bin_168_and_a_half(0.25F));
    marked.for_each_point([&](int, int point) {
        ASSERT_NEAR(std::abs(attenuated.ring->strong(point, 0) / marked.ring->strong(point, 0)), 0.25, 0.005);
    });
}

// The weights of one channel in a float ring are kept while the mask's update number stays.
TEST(BackTransform, ReadsTheMaskAgainForANewUpdateOrRange) {
    const OwnedRing ring(RING_POINTS, 1, true);
    BackTransformer stage({SIZE, SIZE / 2, 2, HALVINGS, false}, ring);
    const std::vector<Complex> bins(SIZE, {1, 0});
    const auto weak_bins = [&](const std::vector<float>& mask, MaskRange usable, std::optional<int> update) {
        return stage.split(bins, mask, usable, update);
    };
    const std::vector<float> all_weak(SIZE);
    const auto strong = mask_around_bin_168_and_a_half(0.25F);
    // Update 7 keeps the first mask although another is passed, and 8 reads the new one. A changed
    // range forces a reading under the same number, and without a number the mask is read afresh:
    // 256 - 10 - 1 = 245.
    EXPECT_EQ(weak_bins(all_weak, {0, SIZE - 1}, 7), SIZE);
    EXPECT_EQ(weak_bins(strong, {0, SIZE - 1}, 7), SIZE);
    EXPECT_EQ(weak_bins(strong, {0, SIZE - 1}, 8), SIZE - 10);
    EXPECT_EQ(weak_bins(all_weak, {0, SIZE - 1}, 8), SIZE - 10);
    EXPECT_EQ(weak_bins(all_weak, {0, SIZE - 2}, 8), SIZE - 1);
    EXPECT_EQ(weak_bins(strong, {0, SIZE - 2}, {}), SIZE - 11);
}

TEST(BackTransform, AnOverloadSaturatesAndKeepsItsSign) {
    for (const bool fixed_point : {false, true}) {
        const OwnedRing ring(RING_POINTS, 1, false);
        BackTransformer stage({SIZE, 0, 0, 2, fixed_point}, ring);
        // A flat spectrum gathers in the first point: 256 * 1e6 / 4 = 6.4e7, far over 16 bits.
        // Even the clipped values have a power of 2.147e9, just below 2^31.
        stage.split(std::vector<Complex>(SIZE, {1e6, -1e6}), std::vector<float>(SIZE), {0, SIZE - 1});
        stage.write(0);
        EXPECT_EQ(ring->weak(0, 0), Complex(32767, -32768));
        EXPECT_GT(ring->power(0), 2e9);
    }
}

} // namespace
} // namespace nivora::test
