#include "transmitter/radar/echo_analysis.h"

#include <gtest/gtest.h>
#include <random>

namespace nivora {
namespace {

constexpr int BINS = 128;
constexpr int PULSE_BIN = 20;
constexpr int INTERVAL = 50; // lines of 5 ms

struct Radar : testing::Test {
    /// Pulses of two lines, and an echo as strong as the noise, three bins higher.
    void receive(int lines, int echo_delay, float muting, bool key_stuck = false) {
        for (const int end = line_number + lines; line_number < end; ++line_number) {
            const int phase = (line_number + 7) % INTERVAL;
            const auto line = std::span(ring).subspan(analysis.next_line() * BINS, BINS);
            for (float& power : line)
                power = noise(random) * (phase < 6 ? muting : 1);
            line[PULSE_BIN] += phase == 2 || phase == 3 || key_stuck ? 1e5f : 0;
            line[PULSE_BIN + 3] += phase == 2 + echo_delay ? 2 : 0;
            echoes += analysis.analyse_line(20);
        }
    }

    int echo_line() const {
        const EchoPicture& picture = analysis.picture();
        const auto power = [&](int line) { return picture.power[line * picture.radar_bins + PULSE_BIN + 3]; };
        int best = 0;
        for (int line = 0; line < std::min(INTERVAL, picture.radar_echo_lines); ++line)
            best = power(line) > power(best) ? line : best;
        return best;
    }

    std::vector<float> ring = std::vector<float>(4096 * BINS);
    EchoAnalysis analysis{ring, BINS, 4000, 0.005, {100, 200}};
    std::mt19937 random{3};
    std::exponential_distribution<float> noise;
    int line_number = 0;
    int echoes = 0;
};

TEST_F(Radar, LocksOnMutedPulsesAndShowsTheEchoAtItsDelay) {
    receive(9 * INTERVAL, 20, 0.01f);
    EXPECT_FALSE(analysis.locked());
    receive(200 * INTERVAL, 20, 0.01f);
    EXPECT_DOUBLE_EQ(analysis.period_seconds(), 0.25);
    EXPECT_NEAR(echoes, 207, 2);
    EXPECT_EQ(analysis.picture().radar_echo_lines, INTERVAL + 20);
    EXPECT_EQ(echo_line(), 10 + 20 - 2); // the picture starts ten lines before the end of the pulse

    receive(200 * INTERVAL, 26, 0.01f, true);
    receive(400 * INTERVAL, 26, 0.01f);
    EXPECT_EQ(echo_line(), 10 + 26 - 2);
}

TEST_F(Radar, AWindowOfAnotherSizeKeepsTheLockAndWhatFitsOfThePicture) {
    receive(200 * INTERVAL, 20, 0.01f);
    ASSERT_TRUE(analysis.locked());
    const EchoPicture before = analysis.picture();
    analysis.fit_picture({100, 200}); // moved only
    EXPECT_EQ(analysis.picture().power, before.power);

    analysis.fit_picture({60, 40});
    const EchoPicture& after = analysis.picture();
    EXPECT_TRUE(analysis.locked());
    EXPECT_DOUBLE_EQ(analysis.period_seconds(), 0.25);
    ASSERT_EQ(after.radar_bins, 60);
    ASSERT_EQ(after.radar_echo_lines, 40);
    for (const int line : {0, 10 + 20 - 2, 39})
        EXPECT_EQ(after.power[line * 60 + PULSE_BIN + 3],
                  before.power[line * before.radar_bins + PULSE_BIN + 3]);
    EXPECT_EQ(echo_line(), 10 + 20 - 2);
    const int echoes_before = echoes;
    receive(20 * INTERVAL, 20, 0.01f);
    EXPECT_NEAR(echoes - echoes_before, 20, 1);
}

TEST_F(Radar, TakesNoOtherPulsesForItsOwn) {
    receive(200 * INTERVAL, 20, 1);
    EXPECT_FALSE(analysis.locked());
}

} // namespace
} // namespace nivora
