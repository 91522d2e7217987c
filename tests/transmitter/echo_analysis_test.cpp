/*
 * Feeds the echo analysis with simulated pulses whose timing and echo are known, then checks the
 * lock, the period and the line at which the echo shows. The fixture writes one line at a time
 * into the ring slot that the analysis asks for and has it analysed at once, so data and analysis
 * advance together. The last test instead lays down a whole recording first and lets the radar
 * thread work through it. Both ways must keep the lock when the picture gets another size.
 */
#include "core/params/rg.h"
#include "core/threads/slots.h"
#include "streams/recording/playback_state.h"
#include "support/wait_until.h"
#include "transmitter/radar/echo_analysis.h"
#include "transmitter/radar/radar.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/rx_run.h"

#include <bit>
#include <gtest/gtest.h>
#include <random>

namespace nivora {
namespace {

constexpr int BINS = 128;
constexpr int PULSE_BIN = 20;
constexpr int INTERVAL = 50; // lines of 5 ms

/// Summed spectra of pulses of two lines, and of an echo as strong as the noise, three bins higher.
class PulsedBand {
public:
    void line(std::span<float> line, int echo_delay, float muting, bool key_stuck = false) {
        const int phase = (number_++ + 7) % INTERVAL;
        for (float& power : line)
            power = noise_(random_) * (phase < 6 ? muting : 1);
        // The conditional binds last, so any one of the three conditions adds the carrier. A stuck
        // key adds it to each line, which leaves no pulse to be told apart.
        line[PULSE_BIN] += phase == 2 || phase == 3 || key_stuck ? 1e5f : 0;
        line[PULSE_BIN + 3] += phase == 2 + echo_delay ? 2 : 0;
    }

private:
    std::mt19937 random_{3};
    std::exponential_distribution<float> noise_;
    int number_ = 0;
};

struct Radar : testing::Test {
    void receive(int lines, int echo_delay, float muting, bool key_stuck = false) {
        for (int n = 0; n < lines; ++n) {
            // The slot has to be filled before analyse_line, which then takes that line as the
            // newest.
            band.line(std::span(ring).subspan(analysis.next_line() * BINS, BINS), echo_delay, muting,
                      key_stuck);
            echoes += analysis.analyse_line(20);
        }
    }

    // Finds the strongest line in the echo's column. Lines beyond one interval are left out: a
    // picture of 70 lines is searched over 50, one of 40 lines over 40. Of equal powers the
    // earliest wins.
    int echo_line() const {
        const EchoPicture& picture = analysis.picture();
        const auto power = [&](int line) { return picture.power[line * picture.radar_bins + PULSE_BIN + 3]; };
        int best = 0;
        for (int line = 0; line < std::min(INTERVAL, picture.radar_echo_lines); ++line)
            best = power(line) > power(best) ? line : best;
        return best;
    }

    // Has to be declared before the analysis, which is constructed from it.
    std::vector<float> ring = std::vector<float>(4096 * BINS);
    EchoAnalysis analysis{ring, BINS, 4000, 0.005, {100, 200}};
    PulsedBand band;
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

    // After a stretch without separate pulses the analysis has to find its way back, and the echo
    // has moved by six lines meanwhile.
    receive(200 * INTERVAL, 26, 0.01f, true);
    receive(400 * INTERVAL, 26, 0.01f);
    EXPECT_EQ(echo_line(), 10 + 26 - 2);
}

TEST_F(Radar, AWindowOfAnotherSizeKeepsTheLockAndWhatFitsOfThePicture) {
    receive(200 * INTERVAL, 20, 0.01f);
    ASSERT_TRUE(analysis.locked());
    // A copy, so that the resizing below can't alter what the new picture is compared with.
    const EchoPicture before = analysis.picture();
    analysis.fit_picture({100, 200}); // moved only
    EXPECT_EQ(analysis.picture().power, before.power);

    analysis.fit_picture({60, 40});
    const EchoPicture& after = analysis.picture();
    EXPECT_TRUE(analysis.locked());
    EXPECT_DOUBLE_EQ(analysis.period_seconds(), 0.25);
    ASSERT_EQ(after.radar_bins, 60);
    ASSERT_EQ(after.radar_echo_lines, 40);
    // The first line, the echo's and the last one kept. Each picture is indexed by its own width,
    // since the same line and bin lie elsewhere once the width has changed.
    for (const int line : {0, 10 + 20 - 2, 39})
        EXPECT_EQ(after.power[line * 60 + PULSE_BIN + 3],
                  before.power[line * before.radar_bins + PULSE_BIN + 3]);
    EXPECT_EQ(echo_line(), 10 + 20 - 2);
    const int echoes_before = echoes;
    receive(20 * INTERVAL, 20, 0.01f);
    // About one echo for each of the 20 intervals: a lock that had to be found again would leave a
    // gap in the count.
    EXPECT_NEAR(echoes - echoes_before, 20, 1);
}

TEST_F(Radar, TakesNoOtherPulsesForItsOwn) {
    // A muting factor of 1 leaves the noise as it is around the pulses; nothing else differs from
    // the signal that locks.
    receive(200 * INTERVAL, 20, 1);
    EXPECT_FALSE(analysis.locked());
}

/// The radar thread on a recording's summed spectra, and its window, which may be moved or resized at any
/// time.
TEST(RadarRun, AWindowOfAnotherSizeKeepsTheLockAndThePicture) {
    constexpr int LINES = 200 * INTERVAL;
    std::vector<float> ring(std::bit_ceil(unsigned{LINES}) * BINS);
    fft1_sums.fft1_sumsq = ring;
    run_sizes.fft1.fft1_size = BINS;
    fft1_interval = 0.005F;
    make_rx_run(); // the summed spectra are counted by a run
    file_input_state = FILE_INPUT_READING;
    rg.time = 20;
    fit_radar({100, 200});
    PulsedBand band;
    for (int line = 0; line < LINES; ++line)
        band.line(std::span(ring).subspan(line * BINS, BINS), 20, 0.01f);
    rx_run().sums.fft1_sumsq_pos = LINES * BINS;
    thread_entry[THREAD_RADR].connect(radar_thread);
    nvr_start_thread(THREAD_RADR);
    EXPECT_TRUE(wait_until([] { return radar_picture().radar_bins > 0; }));
    const EchoPicture before = radar_picture();

    fit_radar({60, 40}); // nothing new comes in to lock on to again
    const EchoPicture after = radar_picture();
    // The thread is stopped before what it works on is taken down, and all this comes before the
    // ASSERT lines, which would leave the test early.
    stop_thread(THREAD_RADR);
    free_radar();
    drop_rx_run();
    file_input_state = FILE_INPUT_NONE;
    ASSERT_EQ(after.radar_bins, 60) << "the lock is lost";
    ASSERT_EQ(after.radar_echo_lines, 40);
    constexpr int ECHO_LINE = 10 + 20 - 2;
    // Without this, two empty cells would pass the comparison below.
    EXPECT_GT(after.power[ECHO_LINE * 60 + PULSE_BIN + 3], 0);
    EXPECT_EQ(after.power[ECHO_LINE * 60 + PULSE_BIN + 3],
              before.power[ECHO_LINE * before.radar_bins + PULSE_BIN + 3]);
}

} // namespace
} // namespace nivora
