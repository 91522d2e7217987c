/*
 * Tests the CW transmitter chain from the keying tone to the samples that are played and the PTT
 * line. Each test feeds the bench a function of time, a tone while the key is down and zero while
 * it is up, and then looks at the envelope, spectrum or keying state that results. start() has to
 * come first, since it installs the chain and lets it settle in silence. Settings are mostly made
 * before it.
 */
#include "core/threads/kill.h"
#include "core/threads/locks.h"
#include "streams/tx_keying.h"
#include "transmitter/cw/cw_chain.h"
#include "tx_bench.h"

#include <random>
#include <thread>

namespace nivora {
namespace {

double key_tone(double time) {
    return 20000 * std::sin(TWO_PI * 12000 * time + 1);
}

// Ten dots a second, 50 ms on and 50 ms off. The small offset keeps a time that rounds to just
// below a multiple of 0.1 from falling into the wrong half.
double dots(double time) {
    return std::fmod(time + 1e-9, 0.1) < 0.05 ? key_tone(time) : 0;
}

struct Cw : TxBench {
    void start(RxMode mode = RX_MODE_CW) {
        rx_mode = mode;
        cwproc.tone_key = cwproc.hand_key = 1;
        close_transmitter();
        install(std::make_unique<CwChain>(32), 1500);
        run(0.5, silence);
    }

    /// The first frame from `from` on at which the envelope passes that share of full output.
    int crossing(double share, int from, bool upwards = true) const {
        // Going upwards this passes over frames below the share, going downwards over those at or
        // above it.
        while ((std::abs(played.at(from)) < share * TX_FULL_SCALE) == upwards)
            ++from;
        return from;
    }
};

TEST_F(Cw, DotsAreCleanAndAtTheirLevel) {
    start();
    run(1.5, dots);
    const Spectrum levels = spectrum();
    const double sidebands =
        std::max(levels.highest(-23000, 1000), levels.highest(2000, 23000)) - levels.at(1500);
    // The rise is timed from a point inside a gap, so that it is seen whole, from 10 to 90
    // percent.
    const int gap = crossing(0.01, RATE / 2, false);
    const double rise_ms = 1000.0 * (crossing(0.9, gap) - crossing(0.1, gap)) / RATE;
    EXPECT_EQ(levels.strongest(-23000, 23000), 1500);
    EXPECT_NEAR(peak(), 31783, 2);
    EXPECT_NEAR(rise_ms, 2.7, 0.1);
    EXPECT_LT(sidebands, -80);

    // 20 dB less is a tenth of the amplitude. The first run lets the new level reach the output
    // before the peak is read.
    tg.level_db = 20;
    run(0.2, dots);
    run(0.2, dots);
    EXPECT_NEAR(peak(), 3178.3, 2);
}

TEST_F(Cw, EverySampleLiesInsideThePttWhateverTheFist) {
    ui.tx_pilot_tone_db = 50;
    ui.tx_pilot_microsec = 2000;
    start();
    std::mt19937 random(2);
    int releases = 0;
    for (int element = 0; element < 400; ++element) {
        // Taps last between 0 and 0.9 ms, and each fourth element also uses the hand key.
        const double tap_end = now + 0.0003 * (random() % 4);
        port.hand_key = element % 4 == 0;
        run(0.001 * (random() % 120), [=](double time) { return time < tap_end ? key_tone(time) : 0; });
        releases += !port.ptt;
    }
    run(0.2, silence);
    EXPECT_EQ(samples_outside_ptt, 0);
    // Shows that the PTT did fall many times; had it stayed on throughout, the check above would
    // prove nothing.
    EXPECT_GT(releases, 30);
    EXPECT_GT(ptt_blocks, 1000);
    EXPECT_FALSE(port.ptt);
}

TEST_F(Cw, APilotLeftAtZeroDbIsFiftyDbDown) {
    ui.tx_pilot_tone_db = 0;
    start();
    run(0.3, key_tone);
    run(0.3, key_tone);
    double pilot = 0;
    // The alternating sign picks out the component at half the sampling rate, where the pilot
    // lies. The mean of this sum is its amplitude, and -50 dB is a factor of 10^-2.5.
    for (std::size_t i = 0; i < played.size(); ++i)
        pilot += played[i].real() * (i % 2 == 0 ? 1 : -1);
    const double expected = TX_FULL_SCALE * std::pow(10, -2.5);
    EXPECT_NEAR(std::abs(pilot) / std::ssize(played), expected, 1);
    EXPECT_NEAR(peak(), 31783 + std::sqrt(2) * expected, 2); // on both channels
}

TEST_F(Cw, OffMeansNoSampleNoPilotAndNoPtt) {
    ui.tx_pilot_tone_db = 50;
    tx_output_on = false;
    port.hand_key = true;
    for (const RxMode mode : {RX_MODE_CW, RX_MODE_RADAR}) {
        start(mode);
        run(1, key_tone);
        EXPECT_EQ(peak(), 0);
        EXPECT_EQ(ptt_blocks, 0);
        EXPECT_FALSE(cw_key_down);
    }
}

TEST_F(Cw, UnkeyingCutsWhatIsQueuedAndTheChainRecovers) {
    start();
    run(0.2, key_tone);
    ASSERT_TRUE(port.ptt && cw_key_down);
    unkey_transmitter();
    EXPECT_FALSE(port.ptt || cw_key_down);
    run(0.5, silence);
    EXPECT_EQ(peak(), 0);
    run(0.2, key_tone);
    EXPECT_NEAR(peak(), 31783, 2);
    EXPECT_EQ(samples_outside_ptt, 0);
}

TEST_F(Cw, UnkeyingOnTheWayOutGetsPastAThreadStuckOnThePort) {
    start();
    run(0.2, key_tone);
    ASSERT_TRUE(port.ptt && cw_key_down);
    Shared<bool> holding = false;
    Shared<bool> stuck = true;
    std::thread stuck_thread([&] {
        const ScopedLock lock(LOCK_PARPORT);
        holding = true;
        while (stuck)
            nvr_sleep(1000);
    });
    // The lock must be held before the unkeying starts, or there would be nothing to get past.
    while (!holding)
        nvr_sleep(1000);
    kill_all_flag = true;
    const double start = nvr_current_time();
    unkey_transmitter();
    const double seconds = nvr_current_time() - start;
    // The time was taken while the lock was still held. The thread has to end before the test
    // does, as it uses local variables.
    stuck = false;
    stuck_thread.join();
    EXPECT_LT(seconds, 1.0);
    EXPECT_FALSE(port.ptt || cw_key_down || tx_ptt_state == PTT_TRANSMIT);
    run(0.2, key_tone); // neither what was queued nor anything new goes out
    kill_all_flag = false;
    EXPECT_EQ(peak(), 0);
    EXPECT_FALSE(port.ptt);
}

TEST_F(Cw, AStalledMicrophoneUnkeysTheStationWithinASecond) {
    start();
    port.hand_key = true;
    run(0.2, silence);
    ASSERT_TRUE(port.ptt && cw_key_down);
    EXPECT_LT(stall(), 1.0);
    EXPECT_FALSE(cw_key_down || tx_ptt_state == PTT_TRANSMIT);
    played.clear();
    for (int block = 0; block < 20; ++block)
        play_block();
    EXPECT_EQ(peak(), 0);
}

TEST_F(Cw, RadarPulsesKeepTheirInterval) {
    start(RX_MODE_RADAR);
    run(1.2, silence);
    // Waits for a gap first, so that a pulse already under way at frame 0 is not taken for a whole
    // one.
    const int first = crossing(0.5, crossing(0.01, 0, false));
    const int end = crossing(0.5, first, false);
    EXPECT_NEAR(end - first, 0.010 * RATE, 5);
    EXPECT_NEAR(crossing(0.5, end) - first, 0.250 * RATE, 2);
}

TEST_F(Cw, TheDelayHoldsWhenTheClocksDiffer) {
    // A difference of 0.0001 adds up to 60 ms in 600 seconds, far outside the 5 ms allowed below,
    // so the chain has to correct for it.
    output_clock = 1.0001;
    start();
    double sum = 0;
    for (int second = 0; second < 600; ++second) {
        run(1, silence);
        sum += tx_chain->tx_total_delay() + 1.0 * BLOCK / RATE; // the block that has just been played
    }
    EXPECT_NEAR(sum / 600, 3.0 * BLOCK / RATE + 0.015, 0.005);
    EXPECT_EQ(underruns, 0);
}

TEST(ToneDetector, HasTheSameThresholdForOneAndTwoWideChannels) {
    for (const int channels : {1, 2}) {
        for (const auto& [amplitude, present] : {std::pair(1e5f, false), {1e8f, true}}) {
            std::vector<float> samples(8 * channels);
            // The sign changes with each frame and is the same in both channels.
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = i / channels % 2 ? amplitude : -amplitude;
            EXPECT_EQ(ToneDetector(channels, true).level(samples) > KEY_THRESHOLD, present);
        }
    }
}

} // namespace
} // namespace nivora
