// The third FFT over rings of the test's own: what it writes for a step, and when it can run.
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/ui.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/output/output_modes.h"
#include "signal_checks.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace nivora {
namespace {

constexpr int SIZE = 256;
constexpr float RATE = 6000;
constexpr int MIXER_CHANNELS = 2;
constexpr float UNTOUCHED = 7.0F;
constexpr int MIX2 = 0;
constexpr int READER =
    1; ///< not the first, as in the chain, so that a stage that took the chain's reader shows

class Fft3Test : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        genparm = {};
        genparm[GP_FIRST_MIXER_NO_OF_CHANNELS] = MIXER_CHANNELS;
        genparm[GP_THIRD_FFT_WINDOW] = 2;
        genparm[GP_BASEBAND_STORAGE_TIME] = 2;
        ui.rx_rf_channels = GetParam();
        run_sizes.formats.twice_rf_channels = 2 * ui.rx_rf_channels;
        run_sizes.timf3.timf3_sampling_speed = RATE;
        run_sizes.timf3.timf3_size = 1 << 16;
        run_sizes.timf3.timf3_block_floats = 0;
        bg.bandwidth = 2 * RATE / SIZE;
        check_bg_parms();
        init_fft3(SIZE / 2);
        ASSERT_EQ(fft3_size, SIZE);

        settings_ = {.size = SIZE,
                     .new_points = SIZE / 2,
                     .rf_channels = ui.rx_rf_channels,
                     .twice_rf_channels = twice_rf_channels,
                     .mixer_channels = MIXER_CHANNELS,
                     .mixer_freq = freq_};
        // Four transforms of points in each mixer channel, and two steps of transforms.
        timf3_memory_.assign(std::size_t(MIXER_CHANNELS) * 4 * SIZE * twice_rf_channels, 0);
        timf3_.attach(timf3_memory_, 4 * SIZE * twice_rf_channels, 1, MIXER_CHANNELS);
        timf3_.set_role(READER, ReaderRole::HOLDS);
        fft3_memory_.assign(std::size_t(2) * MIXER_CHANNELS * twice_rf_channels * SIZE, UNTOUCHED);
        fft3_.attach(fft3_memory_, 2, MIXER_CHANNELS * twice_rf_channels * SIZE);
        fft3_.set_role(MIX2, ReaderRole::HOLDS);
    }

    void TearDown() override {
        free_fft3();
        ui.rx_rf_channels = 1;
        run_sizes = {};
    }

    /// The rings back to the start with the third FFT's reader at `from`, and a transform's points from there
    /// on: in mixer channel c and RF channel r, a tone `bin` + 3c + 5r points above the listening frequency.
    void fill_from(Ring<float, 3>::Position from, int bin) {
        timf3_.rewind();
        fft3_.rewind();
        std::ranges::fill(fft3_memory_, UNTOUCHED);
        timf3_.publish(int(from));
        timf3_.advance(READER, int(from));
        for (int n = 0; n < SIZE; ++n) {
            for (int c = 0; c < MIXER_CHANNELS; ++c)
                for (int r = 0; r < ui.rx_rf_channels; ++r) {
                    const double turns = double(bin + 3 * c + 5 * r) * n / SIZE;
                    const std::size_t at = timf3_.index(timf3_.written()) / 2 + r;
                    // timf3 holds the conjugate of the signal.
                    as_complex(timf3_.channel(c))[at] = std::conj(std::polar(1.0F, float(TURN * turns)));
                }
            timf3_.publish(twice_rf_channels);
        }
    }

    std::vector<float> step_written() const {
        const std::span<const float> step = fft3_.item(0);
        return {step.begin(), step.end()};
    }

    /// The point of the largest magnitude in a transform of mixer channel `c` and RF channel `r`.
    int peak(const std::vector<float>& step, int c, int r) const {
        const std::size_t floats = std::size_t(twice_rf_channels) * SIZE;
        const std::span<const Complex> points =
            as_complex(std::span<const float>(step).subspan(c * floats, floats));
        int best = 0;
        for (int n = 0; n < SIZE; ++n)
            if (std::abs(points[n * ui.rx_rf_channels + r]) > std::abs(points[best * ui.rx_rf_channels + r]))
                best = n;
        return best;
    }

    std::array<Shared<double>, MIXER_CHANNELS> freq_{0.0, -1.0};
    Fft3Settings settings_;
    Ring<float, 3> timf3_{"timf3", {"first mixer's own", "third FFT"}};
    Ring<float, 1> fft3_{"fft3", {"second mixer"}};
    std::vector<float> timf3_memory_;
    std::vector<float> fft3_memory_;
};

// A transform taken across timf3's end is the one taken from its start, to the bit; the tone lies on its
// point in every RF channel; a mixer channel without a frequency is left alone.
TEST_P(Fft3Test, TransformsWhatTheReaderHasAndMovesItOn) {
    constexpr int BIN = 20;
    const int end = timf3_.size();
    std::vector<float> from_start;
    for (const auto from :
         {Ring<float, 3>::Position{0}, Ring<float, 3>::Position{end - 6 * twice_rf_channels},
          Ring<float, 3>::Position{3 * end - SIZE * twice_rf_channels / 2}}) {
        SCOPED_TRACE(from);
        fill_from(from, BIN);
        ASSERT_TRUE(fft3_can_run(timf3_, READER, fft3_, settings_));
        run_fft3(timf3_, READER, fft3_, settings_);

        EXPECT_EQ(fft3_.written(), 1);
        EXPECT_EQ(timf3_.position(READER), from + settings_.new_points * twice_rf_channels);
        const std::vector<float> step = step_written();
        for (int r = 0; r < ui.rx_rf_channels; ++r)
            EXPECT_EQ(peak(step, 0, r), SIZE / 2 + BIN + 5 * r) << r;
        const std::size_t floats = std::size_t(twice_rf_channels) * SIZE;
        EXPECT_TRUE(std::all_of(step.begin() + floats, step.end(), [](float v) { return v == UNTOUCHED; }));
        if (from == 0)
            from_start = step;
        else
            EXPECT_EQ(step, from_start);
    }

    freq_[1] = 500.0;
    fill_from(0, BIN);
    run_fft3(timf3_, READER, fft3_, settings_);
    for (int r = 0; r < ui.rx_rf_channels; ++r)
        EXPECT_EQ(peak(step_written(), 1, r), SIZE / 2 + BIN + 3 + 5 * r) << r;
}

// It needs a whole transform's points, and leaves one step of the fft3 ring free.
TEST_P(Fft3Test, RunsOnlyWithAWholeTransformAndRoomToSpare) {
    fill_from(0, 1);
    timf3_.advance(READER, 1);
    EXPECT_FALSE(fft3_can_run(timf3_, READER, fft3_, settings_));

    fill_from(0, 1);
    fft3_.publish(1);
    EXPECT_FALSE(fft3_can_run(timf3_, READER, fft3_, settings_));
    fft3_.advance(MIX2, 1);
    EXPECT_TRUE(fft3_can_run(timf3_, READER, fft3_, settings_));
}

INSTANTIATE_TEST_SUITE_P(RfChannels, Fft3Test, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::to_string(param.param) + "_rf_channels";
                         });

} // namespace
} // namespace nivora
