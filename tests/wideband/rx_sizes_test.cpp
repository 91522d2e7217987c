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

namespace nivora::test {
namespace {

using RxSizes = ReceiveChain;

TEST_F(RxSizes, TheBandwidthChoosesTheFirstFft) {
    const struct {
        int mode, rate, bandwidth, second_fft, size;
    } cases[] = {{0, 48000, 10, 0, 4096},       {IQ_DATA, 48000, 10, 0, 8192}, {IQ_DATA, 96000, 25, 0, 8192},
                 {IQ_DATA, 48000, 0, 0, 65536}, {0, 48000, 0, 0, 32768},       {IQ_DATA, 48000, 0, 1, 32768},
                 {0, 8000, 12000, 0, 64}};
    for (const auto& [mode, rate, bandwidth, second_fft, size] : cases) {
        set_input(mode, rate);
        genparm[GP_FIRST_FFT_BANDWIDTH] = bandwidth;
        genparm[GP_ENABLE_SECOND_FFT] = second_fft;
        ASSERT_TRUE(compute_rx_sizes());
        EXPECT_EQ(fft1_size, size) << mode << ' ' << bandwidth;
        EXPECT_FLOAT_EQ(fft1_hz_per_bin, (mode ? 1.0F : 0.5F) * rate / size);
    }
}

TEST_F(RxSizes, AligningHardwareGetsFinerBinsThanTheOtherModes) {
    // Window power 2 overlaps by half: 1 Hz at 96 kHz I/Q asks for 2 x 67891 points. With the second FFT
    // on, the first is held to 32768 points in every mode.
    const struct {
        int mode, bandwidth, second_fft, other_modes, tune;
    } cases[] = {{IQ_DATA, 0, 0, 65536, 262144},
                 {0, 0, 0, 32768, 131072},
                 {IQ_DATA, 1, 0, 65536, 262144},
                 {IQ_DATA, 1, 1, 32768, 32768}};
    for (const auto& [mode, bandwidth, second_fft, other_modes, tune] : cases) {
        set_input(mode);
        genparm[GP_FIRST_FFT_BANDWIDTH] = bandwidth;
        genparm[GP_ENABLE_SECOND_FFT] = second_fft;
        for (const auto& [chosen_mode, size] : {std::pair{RX_MODE_CW, other_modes}, {RX_MODE_TUNE, tune}}) {
            rx_mode = chosen_mode;
            ASSERT_TRUE(compute_rx_sizes());
            EXPECT_EQ(fft1_size, size) << mode << ' ' << bandwidth << ' ' << second_fft << ' ' << chosen_mode;
        }
    }
}

TEST_F(RxSizes, TheMixerStaysInStepWithItsSource) {
    genparm[GP_FIRST_FFT_WINDOW] = 3;
    ASSERT_TRUE(compute_rx_sizes());
    EXPECT_EQ(mix1.size, 512);
    EXPECT_EQ(fft1_new_points, 16 * mix1.new_points);
    EXPECT_EQ(timf3_sampling_speed, 6000);

    genparm[GP_FIRST_FFT_WINDOW] = 2;
    genparm[GP_ENABLE_SECOND_FFT] = 1;
    for (const int factor : {0, 1, 3}) {
        genparm[GP_SECOND_FFT_BANDWIDTH_FACTOR] = factor;
        ASSERT_TRUE(compute_rx_sizes());
        EXPECT_EQ(fft2_size, fft1_size << factor);
        EXPECT_EQ(fft2_new_points, 16 * mix1.new_points);
    }
}

TEST_F(RxSizes, TheTransmitterTestGetsASpeechChannelIfThereIsOne) {
    rx_mode = RX_MODE_TXTEST;
    const struct {
        int rate, bandwidth, span_hz;
    } cases[] = {{96000, 25, 3000}, {2'000'000, 12000, 62500}, {2000, 25, 2000}};
    for (const auto& [rate, bandwidth, span_hz] : cases) {
        set_input(IQ_DATA, rate);
        genparm[GP_FIRST_FFT_BANDWIDTH] = bandwidth;
        ASSERT_TRUE(compute_rx_sizes());
        EXPECT_FLOAT_EQ(mix1.size * fft1_hz_per_bin, span_hz);
    }
}

TEST_F(RxSizes, TheInputBlockSuitsItsUse) {
    const auto block_frames = [] { return compute_rx_sizes() ? snd[RXAD].block_frames.load() : 0; };
    EXPECT_EQ(block_frames(), 2048); // the first that reaches min_dma_rate
    ui.tx_enable = 1;
    EXPECT_EQ(block_frames(), 512);
    ui.rx_ad_device_no = DEV_SDRIQ;
    EXPECT_EQ(block_frames(), 2048);
    file_input_state = FILE_INPUT_READING;
    ui.min_dma_rate = ui.max_dma_rate = 1000;
    EXPECT_EQ(block_frames(), 512);
    file_input_state = FILE_INPUT_NONE;
}

TEST_F(RxSizes, WhatCannotRunIsRefused) {
    ASSERT_TRUE(build());
    EXPECT_FALSE(compute_rx_sizes());
    EXPECT_EQ(nvrerr_code, 1002);

    for (const auto& [slot, code] : {std::pair{5, 1459}, {6, 1460}}) {
        reset_settings();
        genparm[GP_FIRST_FORWARD_FFT_VERSION] = slot;
        EXPECT_FALSE(build());
        EXPECT_EQ(nvrerr_code, code);
    }
}

void expect_sound_chain() {
    for (const int size :
         {fft1_size, fft1_blocks, fft1_cycled_blocks, timf1.size(), timf3_size, fft1_sumsq_size, mix1.size})
        EXPECT_TRUE(std::has_single_bit(unsigned(size))) << size;
    EXPECT_EQ(max_fft1_sumsq + 1, fft1_sumsq_size / fft1_size);
    EXPECT_GE(fft1_cycled_blocks, 2 * fft1_b_threads * fft1_transforms_per_call);
    EXPECT_GE(timf1.size(), 2 * timf1_wake_bytes);
    EXPECT_LE(8 * fft2_size, timf2_points);
    EXPECT_LE(mix1.size, 32768);
    run_fft1(0, fft1.mask(), std::max(fft1_b_threads - 1, 0));
    fft1_postprocess();
}

TEST_F(RxSizes, TheWriterGoesRoundTheWholeRingOnlyWhenAReaderLooksFurtherBackThanTheMixersStart) {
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
    no_of_processors = 8;
    for (const auto& [run, set, whole] : cases) {
        SCOPED_TRACE(run);
        reset_settings();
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
        EXPECT_GT(reach, fft1_size / 96000.0F + genparm[GP_BASEBAND_STORAGE_TIME] + 0.5F + 0.1F);
        expect_sound_chain();
    }
}

TEST_F(RxSizes, ExtremeSettingsGiveASoundChainOrRunOutOfMemory) {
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
        SCOPED_TRACE(&setting - cases);
        reset_settings();
        rx_mode = setting.mode;
        set_input(setting.input, setting.rate);
        genparm[GP_FIRST_FORWARD_FFT_VERSION] = setting.slot;
        genparm[GP_FIRST_FFT_BANDWIDTH] = setting.bandwidth;
        genparm[GP_ENABLE_SECOND_FFT] = setting.second_fft;
        genparm[GP_FIRST_FFT_STORAGE_TIME] = genparm[GP_SECOND_FFT_STORAGE_TIME] = setting.storage;
        genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] = setting.reduction;
        genparm[GP_FIRST_FFT_B_THREADS] = MAX_FFT1_WORKERS;
        genparm[GP_SECOND_FFT_BANDWIDTH_FACTOR] = 10;
        genparm[GP_ENABLE_AFC_SPUR_DECODE] = genparm[GP_AFC_LOCK_RANGE] =
            genparm[GP_ENABLE_CORRELATION_SPECTRUM] = 1;

        EXPECT_EQ(build(), setting.storage < 2000);
        EXPECT_EQ(nvrerr_code, 0);
        if (fft1.fft1_float.empty())
            EXPECT_EQ(mode_result, RESULT_OUT_OF_MEMORY);
        else
            expect_sound_chain();
    }
}

} // namespace
} // namespace nivora::test
