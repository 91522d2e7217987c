// The third FFT over rings of the test's own: what it writes for a step, and when it can run.
#include "narrowband/fft3/fft3.h"
#include "signal_checks.h"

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
constexpr int MIXER_CHANNELS = 2;
constexpr float UNTOUCHED = 7.0F;
constexpr int MIX2 = 0;
/// Not the reader that the chain hands the stage, so that a stage that took the chain's reader shows.
constexpr Timf3Reader READER = TIMF3_MIX2;

class Fft3Test : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        rf_channels_ = GetParam();
        twice_rf_channels_ = 2 * rf_channels_;
        settings_ = {.fft3_size = SIZE,
                     .fft3_new_points = SIZE / 2,
                     .rx_rf_channels = rf_channels_,
                     .twice_rf_channels = twice_rf_channels_,
                     .mixer_channels = MIXER_CHANNELS,
                     .mix1_freq = freq_};
        // Four transforms of points in each mixer channel, and two steps of transforms.
        timf3_memory_.assign(std::size_t(MIXER_CHANNELS) * 4 * SIZE * twice_rf_channels_, 0);
        timf3_.attach(timf3_memory_, 4 * SIZE * twice_rf_channels_, 1, MIXER_CHANNELS);
        timf3_.reader(READER).set_role(ReaderRole::HOLDS);
        fft3_memory_.assign(std::size_t(2) * MIXER_CHANNELS * twice_rf_channels_ * SIZE, UNTOUCHED);
        fft3_.attach(fft3_memory_, 2, MIXER_CHANNELS * twice_rf_channels_ * SIZE);
        fft3_.set_role(MIX2, ReaderRole::HOLDS);
    }

    /// The rings back to the start with the third FFT's reader at `from`, and a transform's points from there
    /// on: in mixer channel c and RF channel r, a tone `bin` + 3c + 5r points above the listening frequency.
    void fill_from(Timf3Ring::Position from, int bin) {
        timf3_.rewind();
        fft3_.rewind();
        std::ranges::fill(fft3_memory_, UNTOUCHED);
        timf3_.publish(int(from));
        timf3_.reader(READER).advance(int(from));
        for (int n = 0; n < SIZE; ++n) {
            for (int c = 0; c < MIXER_CHANNELS; ++c)
                for (int r = 0; r < rf_channels_; ++r) {
                    const double turns = double(bin + 3 * c + 5 * r) * n / SIZE;
                    const std::size_t at = timf3_.index(timf3_.written()) / 2 + r;
                    // timf3 holds the conjugate of the signal.
                    as_complex(timf3_.channel(c))[at] = std::conj(std::polar(1.0F, float(TURN * turns)));
                }
            timf3_.publish(twice_rf_channels_);
        }
    }

    std::vector<float> step_written() const {
        const std::span<const float> step = fft3_.item(0);
        return {step.begin(), step.end()};
    }

    /// The point of the largest magnitude in a transform of mixer channel `c` and RF channel `r`.
    int peak(const std::vector<float>& step, int c, int r) const {
        const std::size_t floats = std::size_t(twice_rf_channels_) * SIZE;
        const std::span<const Complex> points =
            as_complex(std::span<const float>(step).subspan(c * floats, floats));
        int best = 0;
        for (int n = 0; n < SIZE; ++n)
            if (std::abs(points[n * rf_channels_ + r]) > std::abs(points[best * rf_channels_ + r]))
                best = n;
        return best;
    }

    int rf_channels_ = 1;
    int twice_rf_channels_ = 2;
    std::array<Shared<double>, MIXER_CHANNELS> freq_{0.0, -1.0};
    Fft3Settings settings_;
    Timf3Ring timf3_{"timf3", {{TIMF3_FFT3, "third FFT"}, {TIMF3_MIX2, "second mixer"}}};
    Ring<float, 1> fft3_{"fft3", {"second mixer"}};
    std::vector<float> timf3_memory_;
    std::vector<float> fft3_memory_;
    Fft3 stage_{SIZE, 2, timf3_.reader(READER), fft3_};
};

// A transform taken across timf3's end is the one taken from its start, to the bit; the tone lies on its
// point in every RF channel; a mixer channel without a frequency is left alone.
TEST_P(Fft3Test, TransformsWhatTheReaderHasAndMovesItOn) {
    constexpr int BIN = 20;
    const int end = timf3_.size();
    std::vector<float> from_start;
    for (const auto from : {Timf3Ring::Position{0}, Timf3Ring::Position{end - 6 * twice_rf_channels_},
                            Timf3Ring::Position{3 * end - SIZE * twice_rf_channels_ / 2}}) {
        SCOPED_TRACE(from);
        fill_from(from, BIN);
        ASSERT_TRUE(stage_.can_run(settings_));
        stage_.run(settings_);

        EXPECT_EQ(fft3_.written(), 1);
        EXPECT_EQ(timf3_.reader(READER).position(), from + settings_.fft3_new_points * twice_rf_channels_);
        const std::vector<float> step = step_written();
        for (int r = 0; r < rf_channels_; ++r)
            EXPECT_EQ(peak(step, 0, r), SIZE / 2 + BIN + 5 * r) << r;
        const std::size_t floats = std::size_t(twice_rf_channels_) * SIZE;
        EXPECT_TRUE(std::all_of(step.begin() + floats, step.end(), [](float v) { return v == UNTOUCHED; }));
        if (from == 0)
            from_start = step;
        else
            EXPECT_EQ(step, from_start);
    }

    freq_[1] = 500.0;
    fill_from(0, BIN);
    stage_.run(settings_);
    for (int r = 0; r < rf_channels_; ++r)
        EXPECT_EQ(peak(step_written(), 1, r), SIZE / 2 + BIN + 3 + 5 * r) << r;
}

// It needs a whole transform's points, and leaves one step of the fft3 ring free.
TEST_P(Fft3Test, RunsOnlyWithAWholeTransformAndRoomToSpare) {
    fill_from(0, 1);
    timf3_.reader(READER).advance(1);
    EXPECT_FALSE(stage_.can_run(settings_));

    fill_from(0, 1);
    fft3_.publish(1);
    EXPECT_FALSE(stage_.can_run(settings_));
    fft3_.advance(MIX2, 1);
    EXPECT_TRUE(stage_.can_run(settings_));
}

INSTANTIATE_TEST_SUITE_P(RfChannels, Fft3Test, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::to_string(param.param) + "_rf_channels";
                         });

} // namespace
} // namespace nivora
