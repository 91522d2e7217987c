/*
 * Runs the SSB transmit chain on the bench with computed tones as the voice, and judges the played
 * signal by its spectrum, its peak and the state of the PTT. Each test starts a chain for its
 * parameters, runs it for some simulated seconds and then looks at the samples of the last run.
 * The counts of underruns and of samples sent without PTT go on over all the runs of a test.
 */
#include "transmitter/ssb/ssb_chain.h"
#include "tx_bench.h"

namespace nivora {
namespace {

auto tones(double amplitude, std::vector<double> frequencies) {
    return [=](double time) {
        double sum = 0;
        for (const double hz : frequencies)
            sum += amplitude * std::sin(TWO_PI * hz * time);
        return sum;
    };
}

struct Ssb : TxBench {
    void start(const SsbParameters& parameters = {}) {
        rx_mode = RX_MODE_SSB;
        const SsbLayout layout(parameters, {RATE, RATE, 2, 512});
        // A test may start several chains in turn, so the previous one is closed first.
        close_transmitter();
        install(std::make_unique<SsbChain>(layout, parameters), layout.center_hz());
    }
};

TEST(SsbLayout, SizesFollowThePassband) {
    const SsbLayout layout({}, {48000, 48000, 2, 512});
    EXPECT_EQ(std::tuple(layout.ssb_first_bin, layout.ssb_last_bin, layout.ssb_shift_bins),
              std::tuple(4, 55, 30));
    EXPECT_EQ(std::tuple(layout.mic_fftsize, layout.txout_fftsize, layout.resample_ratio),
              std::tuple(512, 1024, 1.0));
    EXPECT_TRUE(layout.fits_output());
    EXPECT_FALSE(SsbLayout({.highest_freq = 5300}, {48000, 48000, 2, 512}).fits_output());
    EXPECT_FALSE(SsbLayout({}, {16000, 16000, 2, 128}).fits_output());
}

TEST_F(Ssb, OneToneGivesOneLineOnTheUpperSide) {
    for (const int highest :
         {2600, 2650, 4000}) { // an even and an odd shift, and a baseband at the output rate
        start({.highest_freq = highest});
        // The spectrum covers only the last second; the one before it lets the chain settle.
        run(2, tones(3277, {1000}));
        const Spectrum levels = spectrum();
        // Leaves out the 19 bins from 991 to 1009 Hz, the tone with its skirts.
        const double others = std::max(levels.highest(0, 990), levels.highest(1010, 23000)) - levels.at(1000);
        const double opposite = levels.highest(-23000, -1) - levels.at(1000);
        EXPECT_EQ(levels.strongest(-23000, 23000), 1000);
        EXPECT_LT(opposite, -60);
        EXPECT_LT(others, -40);
    }
    EXPECT_EQ(samples_outside_ptt, 0);
    EXPECT_EQ(underruns, 0);
}

TEST_F(Ssb, ALoudTwoToneStaysWithinFullScaleAndItsSideband) {
    start();
    // The tones add up to at most 30000, just within the 16-bit range of the microphone.
    run(2, tones(15000, {700, 1900}));
    const Spectrum levels = spectrum();
    const double opposite = levels.highest(-23000, -1) - levels.highest(0, 23000);
    EXPECT_NEAR(peak() / TX_FULL_SCALE, 1.0, 0.03);
    EXPECT_LT(opposite, -55);
}

TEST_F(Ssb, TheVoiceWorksThePttUnlessTheOutputIsOff) {
    start({.mic_agc_time = 0, .alc_time = 0});
    run(1, silence);
    EXPECT_EQ(ptt_blocks, 0);
    // The order matters: the first round ends the voice with the output still on, the second
    // switches the output off under a steady tone. The other way round, the later round would
    // start with the output off.
    for (const bool by_switching_off : {false, true}) {
        run(0.5, tones(8000, {800}));
        EXPECT_TRUE(port.ptt);
        tx_output_on = !by_switching_off;
        run(0.3, tones(by_switching_off ? 8000 : 0, {800}));
        EXPECT_FALSE(port.ptt);
    }
    EXPECT_EQ(samples_outside_ptt, 0);
}

TEST_F(Ssb, AStalledMicrophoneUnkeysTheStationWithinASecond) {
    start();
    run(0.5, tones(8000, {800}));
    ASSERT_TRUE(port.ptt);
    EXPECT_LT(stall(), 1.0);
    // From here on only what is played after the PTT has dropped counts towards the peak.
    played.clear();
    for (int block = 0; block < 20; ++block)
        play_block();
    EXPECT_EQ(peak(), 0);
    EXPECT_EQ(samples_outside_ptt, 0);
}

TEST_F(Ssb, RunsOnWithoutAGapWhenTheClocksDiffer) {
    // Over 120 s the output takes 120 * 48000 * 0.0002 = 1152 frames more than the microphone
    // delivers, or 4.5 blocks. Resampling has to make them up, hence the ratio above 1.
    output_clock = 1.0002;
    start();
    run(120, silence);
    EXPECT_EQ(underruns, 0);
    EXPECT_GT(tx_chain->regulator().ratio(), 1.0);
}

} // namespace
} // namespace nivora
