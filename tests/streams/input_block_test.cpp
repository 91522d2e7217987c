/*
 * Fills input blocks with one constant value, hands them on, and looks at what the block step has
 * made of them in place. The tests set global parameters first, then call feed() and read the
 * returned samples or shared state such as ad_peak.
 */
#include "core/params/run_state.h"
#include "streams/input_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <thread>

namespace nivora {
namespace {

struct InputBlock : testing::Test {
    /// Hands on a block of that one value, and gives what its readers find.
    static std::span<std::int16_t> feed(std::int16_t value) {
        // Taken before the block is handed on, the span still shows that same block afterwards,
        // with mute, truncation or noise applied.
        const auto samples = as_samples<std::int16_t>(rxin_block());
        std::ranges::fill(samples, value);
        rx_input_block_done();
        return samples;
    }

    ~InputBlock() override { test_signal_flag = false; }

    InputRing ring{{IQ_DATA, 1, 2, 48000}, 1024};
};

TEST_F(InputBlock, TheMuteFollowsTheKeyAfterItsDelays) {
    tx_mute_on_time = 3;
    tx_mute_off_time = 2;
    std::string heard;
    // The key goes down at block 2 and the mute sets in at block 5; it comes up at block 7 and the
    // sound is back at block 9.
    for (const char key : std::string_view("..#####....")) {
        cw_key_down = key == '#';
        heard += feed(500)[7] == 500 ? '+' : '_';
    }
    EXPECT_EQ(heard, "+++++____++");
}

TEST_F(InputBlock, TruncationKeepsTheMeanAndNoiseSaturates) {
    input_truncation_mask = 7;
    // -17 lies in the step from -24 to -17, and -24 plus half a step of 4 gives -20.
    EXPECT_EQ(feed(-17)[0], -20);
    EXPECT_EQ(input_bits(), 13);

    input_truncation_mask = 0;
    added_noise_level = 9; // 16 units rms
    // A sum that wrapped round would come out near -32768.
    EXPECT_GT(std::ranges::min(feed(32767)), 32600);
    double power = 0;
    for (const double sample : feed(0))
        power += sample * sample / 2048;
    EXPECT_NEAR(std::sqrt(power), 16, 1);
}

TEST_F(InputBlock, PeaksAreHeldUntilATimingReset) {
    amplitude_margin_display = true;
    feed(-32768);
    feed(5);
    EXPECT_EQ(ad_peak[1], 32768);
    ++timing_reset_count;
    feed(0);
    EXPECT_EQ(ad_peak[1], 1);
}

TEST_F(InputBlock, AReaderAsleepOnTheRingIsWokenByTheBlockThatBringsWhatItWaitsFor) {
    std::atomic<Timf1Ring::Position> woken_at{-1};
    std::thread reader([&] {
        timf1_wideband().await_data(2 * 4096, [] { return false; });
        // Woken one block too early, the reader could store 4096 here.
        woken_at = timf1.written();
    });
    feed(0);
    feed(0);
    reader.join();
    EXPECT_EQ(woken_at, 2 * 4096); // every block is there for its readers at once
}

TEST_F(InputBlock, TheTestSignalStartsAtTheBandEdgeAndHasItsLevel) {
    test_signal_flag = true;
    test_signal_attenuation = 2;
    const auto samples = feed(0);
    const std::complex<double> first(samples[0], samples[1]), second(samples[2], samples[3]);
    EXPECT_NEAR(std::abs(second), 3225.6, 1.5);
    // 3.0 radians a frame is about 22918 Hz at a rate of 48000, just short of the edge at pi.
    EXPECT_NEAR(std::arg(second / first), 3.0, 0.001);
}

} // namespace
} // namespace nivora
