/*
 * Checks how the global settings become the sizes of the receive chain. A table of settings is run
 * through compute_rx_sizes() alone and compared with expected figures, while the later tests build
 * the whole chain, look at the resulting globals and run a first FFT through it. Every case starts
 * from reset_settings() and then changes a few globals, so the cases do not depend on their order.
 * file_input_state is outside that reset and is cleared by hand after use.
 */
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/platform/processor.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/rings/timf3.h"
#include "wideband/threads/wideband_threads.h"

#include <bit>
#include <optional>
#include <vector>

namespace nivora::test {
namespace {

using Sizing = ReceiveChain;

/// A figure of the sizes, or a ratio of two that must hold.
struct Figure {
    const char* name;
    // Returns double for integer and float sizes alike, so that one comparison serves them all.
    double (*of)(const RxSizes& sizes);
};

constexpr Figure FFT1_SIZE{"fft1_size", [](const RxSizes& s) { return double(s.fft1.fft1_size); }};
constexpr Figure FFT2_PER_FFT1{"fft2_size / fft1_size",
                               [](const RxSizes& s) { return double(s.fft2.fft2_size) / s.fft1.fft1_size; }};
constexpr Figure MIX1_SIZE{"run_sizes.mix1.size", [](const RxSizes& s) { return double(s.mix1.size); }};
// The width of the mixer's output: its number of bins times the width of one. With 8192 bins at 96
// kHz a bin is 11.71875 Hz, and 256 of them make 3000 Hz.
constexpr Figure MIX1_HZ{"run_sizes.mix1.size Hz", [](const RxSizes& s) {
                             return double(float(s.mix1.size) * s.fft1.fft1_hz_per_bin);
                         }};
/// The mixer stays in step with the transform that it takes its bins from.
constexpr Figure SOURCE_STEPS_PER_MIX1{"source's new points / mix1.new_points", [](const RxSizes& s) {
                                           // An fft2_size of zero means that there is no second
                                           // FFT and the mixer reads the first.
                                           const int source = s.fft2.fft2_size != 0 ? s.fft2.fft2_new_points
                                                                                    : s.fft1.fft1_new_points;
                                           return double(source) / s.mix1.new_points;
                                       }};
constexpr Figure TIMF3_SPEED{"timf3_sampling_speed",
                             [](const RxSizes& s) { return double(s.timf3.timf3_sampling_speed); }};
constexpr Figure BLOCK_FRAMES{"block_frames", [](const RxSizes& s) { return double(s.input.block_frames); }};

struct Expected {
    Figure figure;
    double value;
};

struct Sized {
    const char* settings;
    // A plain function pointer: the lambdas in the table capture nothing and work on the globals.
    void (*set)();
    std::vector<Expected> figures;
};

// Makes the fixture's protected set_input() public, so that the free function below can call it.
struct Settings : Sizing {
    using Sizing::set_input;
};

void input(int mode, int rate, int bandwidth, int second_fft = 0) {
    Settings::set_input(mode, rate);
    genparm[GP_FIRST_FFT_BANDWIDTH] = bandwidth;
    genparm[GP_ENABLE_SECOND_FFT] = second_fft;
}

// Window power 2 overlaps by half: 1 Hz at 96 kHz I/Q asks for 2 x 67891 points. Aligning hardware gets the
// finest bins that the input gives, except that with the second FFT on the first is held to 32768 points.
const Sized sized[] = {
    {"real 48 kHz, 10 Hz", [] { input(0, 48000, 10); }, {{FFT1_SIZE, 4096}}},
    {"I/Q 48 kHz, 10 Hz", [] { input(IQ_DATA, 48000, 10); }, {{FFT1_SIZE, 8192}}},
    {"I/Q 96 kHz, 25 Hz", [] { input(IQ_DATA, 96000, 25); }, {{FFT1_SIZE, 8192}}},
    {"I/Q 48 kHz, finest", [] { input(IQ_DATA, 48000, 0); }, {{FFT1_SIZE, 65536}}},
    {"real 48 kHz, finest", [] { input(0, 48000, 0); }, {{FFT1_SIZE, 32768}}},
    {"I/Q 48 kHz, finest, second FFT", [] { input(IQ_DATA, 48000, 0, 1); }, {{FFT1_SIZE, 32768}}},
    {"real 8 kHz, 12 kHz", [] { input(0, 8000, 12000); }, {{FFT1_SIZE, 64}}},

    {"I/Q 96 kHz, finest", [] { input(IQ_DATA, 96000, 0); }, {{FFT1_SIZE, 65536}}},
    {"I/Q 96 kHz, finest, tune",
     [] {
         input(IQ_DATA, 96000, 0);
         // Tuning gets four times the points of the SSB row above, which brings the bins down to
         // 96000 / 262144 = 0.37 Hz.
         rx_mode = RX_MODE_TUNE;
     },
     {{FFT1_SIZE, 262144}}},
    {"real 96 kHz, finest", [] { input(0, 96000, 0); }, {{FFT1_SIZE, 32768}}},
    {"real 96 kHz, finest, tune",
     [] {
         input(0, 96000, 0);
         rx_mode = RX_MODE_TUNE;
     },
     {{FFT1_SIZE, 131072}}},
    {"I/Q 96 kHz, 1 Hz", [] { input(IQ_DATA, 96000, 1); }, {{FFT1_SIZE, 65536}}},
    {"I/Q 96 kHz, 1 Hz, tune",
     [] {
         // The 135782 points asked for round up to 262144. Tuning gets them, while the SSB row
         // above stops at 65536.
         input(IQ_DATA, 96000, 1);
         rx_mode = RX_MODE_TUNE;
     },
     {{FFT1_SIZE, 262144}}},
    {"I/Q 96 kHz, 1 Hz, second FFT", [] { input(IQ_DATA, 96000, 1, 1); }, {{FFT1_SIZE, 32768}}},
    {"I/Q 96 kHz, 1 Hz, second FFT, tune",
     [] {
         input(IQ_DATA, 96000, 1, 1);
         // The limit that comes with the second FFT holds in tune mode too.
         rx_mode = RX_MODE_TUNE;
     },
     {{FFT1_SIZE, 32768}}},

    {"window power 3",
     [] { genparm[GP_FIRST_FFT_WINDOW] = 3; },
     {{MIX1_SIZE, 512}, {SOURCE_STEPS_PER_MIX1, 16}, {TIMF3_SPEED, 6000}}},
    {"second FFT of the first's bandwidth",
     [] { genparm[GP_ENABLE_SECOND_FFT] = 1; },
     {{FFT2_PER_FFT1, 1}, {SOURCE_STEPS_PER_MIX1, 16}}},
    {"second FFT, bandwidth factor 1",
     [] {
         genparm[GP_ENABLE_SECOND_FFT] = 1;
         genparm[GP_SECOND_FFT_BANDWIDTH_FACTOR] = 1;
     },
     {{FFT2_PER_FFT1, 2}, {SOURCE_STEPS_PER_MIX1, 16}}},
    {"second FFT, bandwidth factor 3",
     [] {
         genparm[GP_ENABLE_SECOND_FFT] = 1;
         // The factor counts doublings: 1 makes the second FFT twice as long as the first, 3 makes
         // it 8 times as long. The mixer grows along with it, so the ratio of the steps stays 16.
         genparm[GP_SECOND_FFT_BANDWIDTH_FACTOR] = 3;
     },
     {{FFT2_PER_FFT1, 8}, {SOURCE_STEPS_PER_MIX1, 16}}},

    // The transmitter test gets a speech channel if there is one.
    {"transmitter test, I/Q 96 kHz, 25 Hz",
     [] {
         input(IQ_DATA, 96000, 25);
         rx_mode = RX_MODE_TXTEST;
     },
     {{MIX1_HZ, 3000}}},
    {"transmitter test, I/Q 2 MHz, 12 kHz",
     [] {
         input(IQ_DATA, 2'000'000, 12000);
         rx_mode = RX_MODE_TXTEST;
     },
     {{MIX1_HZ, 62500}}},
    {"transmitter test, I/Q 2 kHz, 25 Hz",
     [] {
         // The whole input is 2000 Hz wide, less than the 3000 Hz of the first transmitter row, so
         // the mixer keeps all of it.
         input(IQ_DATA, 2000, 25);
         rx_mode = RX_MODE_TXTEST;
     },
     {{MIX1_HZ, 2000}}},

    // The input block suits its use.
    {"the first block that reaches min_dma_rate", [] {}, {{BLOCK_FRAMES, 2048}}},
    {"transmitting", [] { ui.tx_enable = 1; }, {{BLOCK_FRAMES, 512}}},
    {"an SDR-IQ",
     [] {
         // Transmitting alone shortens the block to 512 frames, or 187.5 blocks a second at 96
         // kHz, where 256 frames would exceed the max_dma_rate of 300. With this device the block
         // stays at 2048 all the same.
         ui.tx_enable = 1;
         ui.rx_ad_device_no = DEV_SDRIQ;
     },
     {{BLOCK_FRAMES, 2048}}},
    {"a recording from an SDR-IQ, 1000 blocks a second",
     [] {
         ui.tx_enable = 1;
         ui.rx_ad_device_no = DEV_SDRIQ;
         // When a recording is read, the device number no longer decides the block. A rate of 1000
         // would mean 96 frames, yet the block does not go below 512.
         file_input_state = FILE_INPUT_READING;
         ui.min_dma_rate = ui.max_dma_rate = 1000;
     },
     {{BLOCK_FRAMES, 512}}},
};

TEST_F(Sizing, SettingsGiveTheirFigures) {
    for (const auto& [settings, set, figures] : sized) {
        SCOPED_TRACE(settings);
        reset_settings();
        set();
        const std::optional<RxSizes> sizes = compute_rx_sizes();
        // Cleared before the first ASSERT, which leaves the test when it fails and would hand the
        // state on to later tests.
        file_input_state = FILE_INPUT_NONE;
        ASSERT_TRUE(sizes.has_value());
        for (const auto& [figure, value] : figures)
            EXPECT_FLOAT_EQ(float(figure.of(*sizes)), float(value)) << figure.name;

        const Fft1Sizes& fft1 = sizes->fft1;
        // Real input carries half its rate as complex bandwidth: 48 kHz real over 4096 bins gives
        // 24000 / 4096 = 5.86 Hz a bin.
        const double complex_rate = (ui.rx_input_mode & IQ_DATA ? 1.0 : 0.5) * ui.rx_ad_speed;
        EXPECT_FLOAT_EQ(fft1.fft1_hz_per_bin, float(complex_rate / fft1.fft1_size));
        EXPECT_EQ(fft1.fft1_size, 1 << fft1.fft1_n);
        EXPECT_EQ(fft1.fft1_new_points, fft1.fft1_size - fft1.interleave_points);
        // The AFC works on the finest transform there is, so its size follows the second FFT when
        // that is on.
        EXPECT_EQ(sizes->afc.afc_fft_size,
                  genparm[GP_ENABLE_SECOND_FFT] ? sizes->fft2.fft2_size : fft1.fft1_size);
        EXPECT_EQ(sizes->input.block_bytes, sizes->input.block_frames * sizes->input.framesize);
    }
}

TEST_F(Sizing, WhatCannotRunIsRefusedAndLeavesTheRunsSizes) {
    ASSERT_TRUE(build());
    // While a chain is built, new sizes are refused with 1002. This is why the loop below frees
    // the buffers before it tries a slot.
    EXPECT_FALSE(compute_rx_sizes());
    EXPECT_EQ(nvrerr_code, 1002);

    for (const auto& [slot, code] : {std::pair{5, 1459}, {6, 1460}}) {
        reset_settings();
        free_rx_buffers();
        genparm[GP_FIRST_FORWARD_FFT_VERSION] = slot;
        EXPECT_FALSE(set_rx_sizes());
        EXPECT_EQ(nvrerr_code, code);
        // Still the size from the build at the top: a refused set_rx_sizes() writes none of its
        // results.
        EXPECT_EQ(fft1_size, 8192);
    }
}

// Checks the relations between the sizes that the stages rely on, then runs one transform. It
// needs a chain that build() has completed, since it uses the buffers.
void expect_sound_chain() {
    // Ring positions are wrapped with a mask, which works for powers of two only.
    for (const int size : {fft1_size, fft1_blocks, fft1_cycled_blocks, timf1.size(), timf3_size,
                           fft1_sumsq_size, run_sizes.mix1.size})
        EXPECT_TRUE(std::has_single_bit(unsigned(size))) << size;
    EXPECT_EQ(max_fft1_sumsq + 1, fft1_sumsq_size / fft1_size);
    // Room for two full rounds in which each worker makes all the transforms of one call.
    EXPECT_GE(fft1_cycled_blocks, 2 * fft1_b_threads * fft1_transforms_per_call);
    EXPECT_GE(timf1.size(), 2 * timf1_wake_bytes);
    // Holds trivially without a second FFT, when fft2_size is 0.
    EXPECT_LE(8 * fft2_size, timf2_points);
    EXPECT_LE(run_sizes.mix1.size, 32768);
    // Uses the extremes, the ring's highest index and the last worker's number, so that buffers
    // too small for either are exercised. Without workers the number is 0, not -1.
    run_fft1(0, fft1.mask(), std::max(fft1_b_threads - 1, 0));
    fft1_postprocess();
}

// Compares the blocks the writer cycles through with the blocks that the storage time pays for.
// Both counts are equal when `whole` is set; otherwise the writer keeps to a short part of the
// memory.
TEST_F(Sizing, TheWriterGoesRoundTheWholeRingOnlyWhenAReaderLooksFurtherBackThanTheMixersStart) {
    const auto set_spurs = [] { genparm[GP_ENABLE_AFC_SPUR_DECODE] = genparm[GP_MAX_NO_OF_SPURS] = 1; };
    const auto set_afc = [] {
        genparm[GP_ENABLE_AFC_SPUR_DECODE] = 1;
        genparm[GP_AFC_LOCK_RANGE] = 150;
    };
    const struct {
        const char* run;
        void (*set)();
        bool whole;
    } cases[] = {
        {"live, neither AFC nor spur removal", [] {}, false},
        {"workers", [] { genparm[GP_FIRST_FFT_B_THREADS] = MAX_FFT1_WORKERS; }, false},
        {"AFC", set_afc, true},
        {"spur removal", set_spurs, true},
        {"a recording", [] { file_input_state = FILE_INPUT_READING; }, true},
        {"the transmitter test", [] { rx_mode = RX_MODE_TXTEST; }, true},
    };
    // Fixed, so that the outcome does not hang on the machine that runs the test.
    no_of_processors = 8;
    for (const auto& [run, set, whole] : cases) {
        SCOPED_TRACE(run);
        reset_settings();
        // A long storage time sets the two counts well apart. A transform advances 4096 points, or
        // 42.7 ms, so 20 s take 469 blocks, rounded up to 512.
        genparm[GP_FIRST_FFT_STORAGE_TIME] = 20;
        genparm[GP_OUTPUT_DELAY_MARGIN] = 500;
        set();
        const bool built = build();
        file_input_state = FILE_INPUT_NONE;
        ASSERT_TRUE(built);

        // The memory and its line on the screen stay those of the storage time.
        EXPECT_GE(fft1_blocks * fft1_interval, 20);
        EXPECT_EQ(fft1_bytes, fft1_blocks * fft1_blockbytes);
        EXPECT_EQ(std::ssize(fft1.fft1_float), std::ptrdiff_t{fft1_blocks} * fft1_block);
        EXPECT_EQ(fft1.size(), fft1_cycled_blocks);
        EXPECT_EQ(afc_fft_blocks, fft1_cycled_blocks);
        if (whole) {
            EXPECT_EQ(fft1_cycled_blocks, fft1_blocks);
            continue;
        }
        EXPECT_LE(fft1_cycled_blocks, fft1_blocks / 4);
        // The start of the first mixer keeps three blocks clear of the writer, and may ask for the time of a
        // transform, of a third FFT of half the baseband storage time twice over, and the output's margin.
        const float reach = (fft1_cycled_blocks - 3) * fft1_interval;
        // The sum is 0.085 + 2 + 0.5 + 0.1 = 2.69 s, or 63 intervals. With the three blocks kept
        // clear that makes 66, and the next power of two is 128, just the quarter of 512 allowed
        // above.
        EXPECT_GT(reach, fft1_size / 96000.0F + genparm[GP_BASEBAND_STORAGE_TIME] + 0.5F + 0.1F);
        expect_sound_chain();
    }
}

TEST_F(Sizing, ExtremeSettingsGiveASoundChainOrRunOutOfMemory) {
    const struct {
        RxMode mode;
        int input, rate, slot, bandwidth, second_fft, storage, reduction;
    } cases[] = {
        {RX_MODE_WCW, IQ_DATA | TWO_RF_CHANNELS | DWORD_INPUT, 96000, 5, 0, 1, 1, 0},
        {RX_MODE_WCW, TWO_RF_CHANNELS, 48000, 3, 0, 0, 1, 0},
        {RX_MODE_WCW, IQ_DATA | TWO_RF_CHANNELS, 10'000'000, 0, 0, 1, 2000, 0},
        {RX_MODE_SSB, 0, 5000, 2, 12000, 1, 0, 12},
        {RX_MODE_TXTEST, IQ_DATA, 2'000'000, 4, 12000, 0, 0, 12},
        {RX_MODE_TUNE, DWORD_INPUT, 96000, 0, 0, 0, 1, 4},
        {RX_MODE_RADAR, IQ_DATA, 48000, 0, 0, 0, 0, 4},
    };
    no_of_processors = 8;
    for (const auto& setting : cases) {
        // The trace shows the index of the case, as these have no names.
        SCOPED_TRACE(&setting - cases);
        reset_settings();
        rx_mode = setting.mode;
        set_input(setting.input, setting.rate);
        genparm[GP_FIRST_FORWARD_FFT_VERSION] = setting.slot;
        genparm[GP_FIRST_FFT_BANDWIDTH] = setting.bandwidth;
        genparm[GP_ENABLE_SECOND_FFT] = setting.second_fft;
        genparm[GP_FIRST_FFT_STORAGE_TIME] = genparm[GP_SECOND_FFT_STORAGE_TIME] = setting.storage;
        genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] = setting.reduction;
        // From here on everything is turned on that adds readers, workers or length to the chain.
        genparm[GP_FIRST_FFT_B_THREADS] = MAX_FFT1_WORKERS;
        genparm[GP_SECOND_FFT_BANDWIDTH_FACTOR] = 10;
        genparm[GP_ENABLE_AFC_SPUR_DECODE] = genparm[GP_AFC_LOCK_RANGE] =
            genparm[GP_ENABLE_CORRELATION_SPECTRUM] = 1;

        // Only the row that stores 2000 s at 10 MHz is meant to fail, for want of memory.
        EXPECT_EQ(build(), setting.storage < 2000);
        // Running out of memory is reported through mode_result and leaves the error code at 0.
        EXPECT_EQ(nvrerr_code, 0);
        if (fft1.fft1_float.empty())
            EXPECT_EQ(mode_result, RESULT_OUT_OF_MEMORY);
        else
            expect_sound_chain();
    }
}

} // namespace
} // namespace nivora::test
