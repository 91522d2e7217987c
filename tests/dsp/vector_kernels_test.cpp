/*
 * Holds the vectorised transforms and kernels to their plain counterparts, which do the same work
 * without vectors. EachTarget limits Highway to one instruction set at a time, so its tests repeat
 * for each set that the processor supports and the build contains. Both sides get equal copies of
 * the same noise. Where rounding may differ, the relative error must stay below 1e-6, and where it
 * may not, the results must be equal.
 */
#include "dsp/fft/engine.h"
#include "dsp/signals.h"
#include "dsp/vector/baseband_kernels.h"
#include "dsp/vector/channel_kernels.h"
#include "dsp/vector/part_kernels.h"
#include "dsp/vector/spectrum_kernels.h"
#include "dsp/vector/targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nivora::test {
namespace {

/// Runs a test once for every instruction set that this processor has.
class EachTarget : public ::testing::TestWithParam<std::int64_t> {
    void SetUp() override { hwy::SetSupportedTargetsForTest(GetParam()); }
    // Zero lifts the restriction, so that later tests choose among all the targets again.
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

// Each instance carries its target's name, so a failure tells which instruction set it belongs to.
INSTANTIATE_TEST_SUITE_P(Vector, EachTarget, ::testing::ValuesIn(hwy::SupportedAndGeneratedTargets()),
                         [](const auto& target) { return hwy::TargetName(target.param); });

TEST_P(EachTarget, TransformMatchesADoubleDftAtEverySize) {
    double worst = 0;
    for (int size = 2; size <= 1 << 17; size *= 2) {
        const auto input = noise(size);
        const auto engine = make_fft_engine(size);
        for (const auto& [form, sign] : {std::pair{FftForm::FORWARD, -1}, {FftForm::INVERSE, 1}}) {
            auto data = input;
            // The transform runs in place, with `data` as both input and output, and the empty
            // weights leave the samples unweighted.
            engine->transform(as_floats(std::span(data)), {}, form, data);
            const double error = relative_error(data, reference_dft(input, sign));
            EXPECT_LT(error, 1e-6) << size << " points, sign " << sign;
            worst = std::max(worst, error);
        }
    }
    // Recorded in parts per billion because the property is an integer: an error of 1e-7 is stored
    // as 100.
    RecordProperty("worst_error_ppb", static_cast<int>(worst * 1e9));
}

// Transforms the same weighted samples with the fast and the plain engine, in all three forms, and
// compares the results. `amplitude` must fit the sample type, as it is the largest value that can
// occur.
template <class Sample>
void expect_same_as_plain_engine(double amplitude, int size) {
    std::vector<Sample> pairs;
    std::vector<float> weights_re, weights_im;
    for (const Complex value : noise(size)) {
        // Normal noise has no bound, but tanh keeps it within -1 to 1, so the cast cannot
        // overflow: at most 32767 for 16 bits and 2e9 for 32 bits, where the limit is 2147483647.
        pairs.push_back(static_cast<Sample>(amplitude * std::tanh(value.real())));
        pairs.push_back(static_cast<Sample>(amplitude * std::tanh(value.imag())));
        // The two tables are built from different parts with different factors, so an engine that
        // mixed them up would give another result.
        weights_re.push_back(std::cos(3 * value.imag()));
        weights_im.push_back(std::cos(5 * value.real()));
    }
    // A window gives both parts the same table, which the engine reads once.
    for (const FftWeights weights :
         {FftWeights{weights_re, weights_im}, FftWeights{weights_re, weights_re}}) {
        for (const FftForm form : {FftForm::FORWARD, FftForm::INVERSE, FftForm::CONJUGATED}) {
            std::vector<Complex> fast(size), plain(size);
            make_fft_engine(size)->transform(pairs, weights, form, fast);
            make_plain_fft_engine(size)->transform(pairs, weights, form, plain);
            EXPECT_LT(relative_error(fast, plain), 1e-6)
                << size << " points, " << sizeof(Sample) << " bytes, form " << int(form)
                << (weights.re.data() == weights.im.data() ? ", one table" : "");
        }
    }
}

// The larger size takes the row twiddles of the last step from two small tables.
TEST_P(EachTarget, WeightedSamplesTransformAsInThePlainEngine) {
    for (const int size : {2048, 16384}) {
        expect_same_as_plain_engine<std::int16_t>(32767, size);
        expect_same_as_plain_engine<std::int32_t>(2e9, size);
        expect_same_as_plain_engine<float>(1, size);
    }
}

TEST_P(EachTarget, SummedPairsTransformAsInThePlainEngine) {
    for (const int size : {1024, 32768}) {
        // Two points go into each point that is transformed, hence twice the size.
        const auto points = noise(2 * size);
        const auto weights = noise(size, 2);
        const auto window = as_floats(std::span(weights));
        for (const FftForm form : {FftForm::FORWARD, FftForm::INVERSE}) {
            std::vector<Complex> fast(size), plain(size);
            make_fft_engine(size)->transform_sums(as_floats(std::span(points)), window, form, fast);
            make_plain_fft_engine(size)->transform_sums(as_floats(std::span(points)), window, form, plain);
            EXPECT_LT(relative_error(fast, plain), 1e-6) << size << " points, form " << int(form);
        }
    }
}

// Runs once and not for each target. Every power of two up to 512 is taken through three ways in:
// floats in place, weighted 16-bit samples, and summed pairs.
TEST(ShortTransform, MatchesThePlainEngineInPlaceAndFromSamples) {
    for (int size = 2; size <= 512; size *= 2) {
        const auto input = noise(size);
        const auto weights = noise(size, 2);
        const auto window = as_floats(std::span(weights)).first(size);
        std::vector<std::int16_t> pairs;
        for (const float part : as_floats(std::span(input)))
            pairs.push_back(static_cast<std::int16_t>(32767 * std::tanh(part)));
        const auto short_engine = make_short_fft_engine(size);
        const auto plain_engine = make_plain_fft_engine(size);
        for (const FftForm form : {FftForm::FORWARD, FftForm::INVERSE, FftForm::CONJUGATED}) {
            // Fresh copies for each form, since the in-place transform overwrites its input.
            auto fast = input, plain = input;
            short_engine->transform(as_floats(std::span(fast)), {}, form, fast);
            plain_engine->transform(as_floats(std::span(plain)), {}, form, plain);
            EXPECT_LT(relative_error(fast, plain), 1e-6) << size << " points in place, form " << int(form);
            // The earlier results in `fast` and `plain` are only overwritten here, as the input
            // now comes from `pairs`.
            short_engine->transform(std::span<const std::int16_t>(pairs), {window, window}, form, fast);
            plain_engine->transform(std::span<const std::int16_t>(pairs), {window, window}, form, plain);
            EXPECT_LT(relative_error(fast, plain), 1e-6) << size << " weighted samples, form " << int(form);
        }
        const auto points = noise(2 * size, 3);
        std::vector<Complex> fast(size), plain(size);
        short_engine->transform_sums(as_floats(std::span(points)), window, FftForm::INVERSE, fast);
        plain_engine->transform_sums(as_floats(std::span(points)), window, FftForm::INVERSE, plain);
        EXPECT_LT(relative_error(fast, plain), 1e-6) << size << " summed pairs";
    }
}

TEST_P(EachTarget, SpectrumKernelsMatchTheirPlainTwins) {
    constexpr int COUNT = 77; // leaves a remainder at every width
    const auto factors = noise(COUNT, 2);
    const auto others = noise(COUNT, 3);
    // The noise gives 154 floats, of which the first 77 enter and the last 77 leave, so the two do
    // not overlap.
    const auto entering = as_floats(std::span(others)).first(COUNT);
    const auto leaving = as_floats(std::span(others)).last(COUNT);
    // Both copies go through the same chain of kernels, each on its own results, so the order of
    // the calls below must be the same for the two. expect_alike() follows each step, and the
    // first failure names the kernel that parted them.
    auto bins = noise(COUNT), plain_bins = bins;
    std::vector<float> sum(COUNT), plain_sum(COUNT);
    const auto expect_alike = [&](const char* kernel) {
        EXPECT_LT(relative_error(bins, plain_bins), 1e-6) << kernel;
        EXPECT_LT(relative_error(sum, plain_sum), 1e-6) << kernel;
    };

    store_power(bins, sum);
    plain::store_power(plain_bins, plain_sum);
    expect_alike("store_power");
    std::vector<double> wide(COUNT, 1.0), plain_wide(COUNT, 1.0);
    slide_sum(entering, leaving, 0.5F, wide, sum);
    plain::slide_sum(entering, leaving, 0.5F, plain_wide, plain_sum);
    expect_alike("slide_sum");
    // The running sums are doubles and are compared for equality, since a difference here would be
    // carried along from one slide to the next.
    EXPECT_EQ(wide, plain_wide);
    add_values(entering, sum);
    plain::add_values(entering, plain_sum);
    expect_alike("add_values");
    std::vector<float> power(COUNT), plain_power(COUNT);
    store_and_add_power(bins, power, sum);
    plain::store_and_add_power(plain_bins, plain_power, plain_sum);
    expect_alike("store_and_add_power");
    EXPECT_LT(relative_error(power, plain_power), 1e-6);
    multiply_bins(bins, factors);
    plain::multiply_bins(plain_bins, factors);
    expect_alike("multiply_bins");
    multiply_and_add_power(bins, factors, sum);
    plain::multiply_and_add_power(plain_bins, factors, plain_sum);
    expect_alike("multiply_and_add_power");

    // Powers from the faintest that a spectrum shows to the largest float.
    std::vector<float> powers(COUNT), logs(COUNT), plain_logs(COUNT);
    for (int k = 0; k < COUNT; ++k)
        powers[k] = std::pow(10.0F, -6.0F + 44.5F * k / (COUNT - 1)) * (1 + 0.1F * entering[k]);
    // The formula would end at about 10^38.5 = 3.2e38, where the added noise could pass the
    // largest float, so the last value is set to that limit itself.
    powers.back() = std::numeric_limits<float>::max();
    log10_values(powers, logs);
    plain::log10_values(powers, plain_logs);
    // The tolerance is relative for logarithms beyond 1 and absolute below. Near a power of 1 the
    // logarithm is close to zero, and a relative error would mean nothing. At 38.5 it allows
    // 3.85e-5.
    for (int k = 0; k < COUNT; ++k)
        EXPECT_NEAR(logs[k], plain_logs[k], 1e-6 * std::max(1.0F, std::abs(plain_logs[k]))) << powers[k];
    // Input and output may be the same memory, and the result must then be equal to that of the
    // separate call.
    log10_values(powers, powers);
    EXPECT_EQ(powers, logs) << "in place";

    // The first value above a limit, wherever it lies against the vectors, and none.
    for (const int at : {0, 5, 8, 31, COUNT - 1, COUNT}) {
        std::vector<float> values(COUNT, 0.5F);
        // A value equal to the limit does not count as above it.
        values[COUNT - 1] = 1; // the first above 1 is the value at `at`, not this one
        if (at < COUNT)
            values[at] = 2;
        // Larger values after the first one show up a search that returns any match instead of the
        // earliest.
        for (int k = at + 1; k < COUNT; ++k)
            values[k] = 3;
        EXPECT_EQ(find_above(values, 1), plain::find_above(values, 1)) << at;
        // When no value is above the limit, the answer is the length: 77 for the last case.
        EXPECT_EQ(find_above(values, 1), static_cast<std::size_t>(at)) << at;
    }
}

TEST_P(EachTarget, ChannelKernelsMatchTheirPlainTwins) {
    for (const int channels : {2, 3, 4}) {
        const auto points = noise(32 * channels);
        auto planes = noise(32 * channels, 2), plain_planes = planes, joined = planes;
        separate_channels(points, channels, planes);
        plain::separate_channels(points, channels, plain_planes);
        // Joining undoes the separation. Both only move values without calculating, so the points
        // must come back exactly.
        join_channels(planes, channels, joined);
        EXPECT_EQ(planes, plain_planes) << channels;
        EXPECT_EQ(joined, points) << channels;
    }
    const auto points = noise(2 * 77);
    const auto window = as_floats(std::span(points));
    std::vector<Complex> sums(77), plain_sums(77);
    add_channels(points, window, sums);
    plain::add_channels(points, window, plain_sums);
    EXPECT_EQ(sums, plain_sums);
}

TEST_P(EachTarget, PartKernelsMatchTheirPlainTwins) {
    constexpr int COUNT = 77;
    const auto bins = noise(COUNT);
    const auto strong = noise(COUNT, 5);
    for (const bool add : {false, true}) {
        // Noise already in the output: with `add` the parts go on top of it, and without it they
        // must replace it entirely.
        const auto held = noise(2 * COUNT, 4);
        std::vector<float> out(as_floats(std::span(held)).begin(), as_floats(std::span(held)).end());
        auto plain_out = out;
        std::vector<float> power(COUNT), plain_power(COUNT);
        interleave_parts(bins, strong, 0.25F, add, out, power);
        plain::interleave_parts(bins, strong, 0.25F, add, plain_out, plain_power);
        EXPECT_LT(relative_error(out, plain_out), 1e-6) << add;
        EXPECT_LT(relative_error(power, plain_power), 1e-6) << add;
    }
    const auto weak_before = noise(COUNT, 6);
    const auto strong_before = noise(COUNT, 7);
    std::vector<float> out(4 * COUNT), plain_out(4 * COUNT), power(COUNT), plain_power(COUNT);
    interleave_part_sums(bins, weak_before, strong, strong_before, 0.25F, out, power);
    plain::interleave_part_sums(bins, weak_before, strong, strong_before, 0.25F, plain_out, plain_power);
    EXPECT_LT(relative_error(out, plain_out), 1e-6);
    EXPECT_LT(relative_error(power, plain_power), 1e-6);
    // With a scale of a power of two, the same as adding the second transform onto the first.
    std::vector<float> added(4 * COUNT), no_power;
    // The earlier transform is written first and the later one added, the order in which they
    // would arrive. The powers are not asked for, and an empty vector is passed instead.
    interleave_parts(weak_before, strong_before, 0.25F, false, added, no_power);
    interleave_parts(bins, strong, 0.25F, true, added, no_power);
    // Scaling by 0.25 changes only the exponent and rounds nothing, so the two ways can be
    // compared for equality.
    EXPECT_EQ(out, added);
}

/// Noise of every size, with the values that take the other ways: silence, NaN, infinity, and points on
/// the cells' edges and far outside the matrix.
std::vector<Complex> baseband_points(int count) {
    constexpr float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();
    constexpr float HUGE_VALUE = std::numeric_limits<float>::infinity();
    std::vector<Complex> points;
    for (const Complex value : noise(count, 9))
        points.push_back(3.0F * value);
    const std::vector<Complex> special{{0, 0},          {-0.0F, 0},      {NAN_VALUE, 0.5F}, {0.5F, NAN_VALUE},
                                       {HUGE_VALUE, 1}, {1e-30F, 0},     {40, -40},         {2.0F, -2.0F},
                                       {-0.01F, 0.01F}, {-1e-7F, 1e-7F}, {1.99F, -5},       {0.2F, 9}};
    // Steps of 7 spread the special values over different places in the vectors, wrapping round at
    // the end. No more go in than there are points, so a count of 1 gets only the silent one.
    for (std::size_t n = 0; n < special.size() && n < points.size(); ++n)
        points[(n * 7) % points.size()] = special[n];
    return points;
}

TEST_P(EachTarget, BasebandKernelsGiveThePlainTwinsResultsToTheBit) {
    for (const int count : {1, 15, 16, 77, 512}) {
        const auto raw = baseband_points(count);
        for (const bool less_carrier : {false, true}) {
            auto carrier = baseband_points(count);
            // Reversed, so that with more than one point the carrier is not simply the raw points
            // in the same order.
            std::ranges::reverse(carrier);
            // The carrier is compared after the call as well, so each side needs its own copy.
            auto plain_carrier = carrier;
            std::vector<float> amplitude(count), plain_amplitude(count);
            std::vector<Complex> coherent(count), plain_coherent(count);
            detect_coherently(carrier, raw, less_carrier, 1e-13F, amplitude, coherent);
            plain::detect_coherently(plain_carrier, raw, less_carrier, 1e-13F, plain_amplitude,
                                     plain_coherent);
            // Every NaN as one, whatever its sign.
            const auto bits = [](const auto& values) {
                // Comparing bits tells -0 from 0, which == does not, and lets NaN match NaN, which
                // == never does.
                std::vector<std::uint32_t> words;
                for (const float value : as_floats(std::span(values)))
                    words.push_back(std::isnan(value) ? 0x7fc00000U : std::bit_cast<std::uint32_t>(value));
                return words;
            };
            EXPECT_EQ(bits(carrier), bits(plain_carrier)) << count;
            // Compared as plain floats, so a NaN in an amplitude would fail here even if both
            // sides had it.
            EXPECT_EQ(amplitude, plain_amplitude) << count;
            EXPECT_EQ(bits(coherent), bits(plain_coherent)) << count << " " << less_carrier;
        }
        for (const int size : {2, 37, 100}) {
            std::vector<int> cells(count), plain_cells(count);
            phase_cells(raw, size / 4.0F, 0.499F * size, size, cells);
            plain::phase_cells(raw, size / 4.0F, 0.499F * size, size, plain_cells);
            EXPECT_EQ(cells, plain_cells) << count << " points, " << size << " cells";
            // A cell is an index into a matrix of size * size, 0 to 1368 for a size of 37. NaN,
            // infinity and points far outside must give an index within it too, or its use would
            // reach beyond the matrix.
            EXPECT_TRUE(
                std::ranges::all_of(cells, [&](int cell) { return cell >= 0 && cell < size * size; }));
        }
    }
}

} // namespace
} // namespace nivora::test
