/*
 * Checks the default parameters, their limits and the reasons for refusing them, then the settings
 * line of a recording, the playback times and the cycles of the test modes. The Genparm tests work
 * on global state: start_with sets the screen, ui, input, mode and parameters anew for each case,
 * and a test then changes single values or derives the sizes with set_rx_sizes. The tests after
 * them call functions with plain arguments and need no such preparation.
 */
#include "app/commands/test_mode_steps.h"
#include "app/parameters/genparm_rules.h"
#include "app/parameters/recording_settings.h"
#include "app/recording/playback_times.h"
#include "core/screen/frame_buffer.h"
#include "streams/input_format.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/rx_sizes.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

void start_with(RxMode mode, InputFormat input) {
    create_frame_buffer(1024, 768);
    ui = {.max_dma_rate = 300, .rx_min_da_speed = 8000, .rx_max_da_speed = 96000, .min_dma_rate = 30};
    input.put_in_use();
    rx_mode = mode;
    // The defaults depend on both the input and the mode, so these must be in place first.
    // GP_CHECK then gets the value that genparm_problem accepts; another one is reported as a
    // changed version.
    set_genparm_defaults();
    genparm[GP_CHECK] = GENPARM_CHECK_VALUE;
}

TEST(Genparm, TheDefaultsOfEveryModePassForAnyInput) {
    for (int mode = 0; mode < RX_MODE_COUNT; ++mode)
        for (const InputFormat input :
             {InputFormat{0, 1, 1, 8000}, {IQ_DATA, 2, 4, 96000}, {IQ_DATA, 1, 2, 10'000'000}}) {
            // The inputs reach from one channel at 8000 Hz to 10 MHz, so defaults that are derived
            // from the rate are tried far apart. An empty text means that nothing was refused.
            start_with(static_cast<RxMode>(mode), input);
            EXPECT_EQ(genparm_problem(), "") << mode << " at " << input.rate;
        }
}

TEST(Genparm, TheMixerReductionFollowsTheInputRate) {
    // Each doubling of the rate adds one, and input without IQ_DATA gets one less than IQ data at
    // the same rate. From 48000 to 768000 Hz are four doublings, so WCW goes from 4 to 8. The
    // result never falls below 0: FM has 1 at 48000 Hz with IQ data, and two halvings down to
    // 12000 Hz leave it at 0, not -1.
    const struct {
        InputFormat input;
        int wcw, cw, fm;
    } cases[] = {
        {{IQ_DATA, 1, 2, 48000}, 5, 3, 1},  {{IQ_DATA, 1, 2, 96000}, 6, 4, 2},
        {{IQ_DATA, 1, 2, 192000}, 7, 5, 3}, {{0, 1, 1, 48000}, 4, 2, 0},
        {{0, 1, 1, 96000}, 5, 3, 1},        {{0, 1, 1, 192000}, 6, 4, 2},
        {{0, 1, 1, 768000}, 8, 6, 4},       {{IQ_DATA, 1, 2, 12000}, 3, 1, 0},
    };
    for (const auto& [input, wcw, cw, fm] : cases)
        for (const auto& [mode, reduction] :
             {std::pair{RX_MODE_WCW, wcw}, {RX_MODE_CW, cw}, {RX_MODE_FM, fm}}) {
            start_with(mode, input);
            EXPECT_EQ(genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION], reduction) << mode << " at " << input.rate;
        }
}

TEST(Genparm, EachModeKeepsItsNarrowBandAtEveryRate) {
    // The band is the number of mix1 bins times the width of an fft1 bin. Each call computes the
    // sizes again for its own input, so the result for 96000 Hz has to be taken out before the
    // other inputs replace it.
    const auto narrow_band_hz = [](RxMode mode, InputFormat input) {
        start_with(mode, input);
        EXPECT_TRUE(set_rx_sizes());
        return static_cast<float>(run_sizes.mix1.size) * fft1_hz_per_bin;
    };
    for (const RxMode mode : {RX_MODE_WCW, RX_MODE_CW, RX_MODE_HSMS, RX_MODE_SSB, RX_MODE_AM, RX_MODE_QRSS}) {
        const float wanted = narrow_band_hz(mode, {IQ_DATA, 1, 2, 96000});
        for (const InputFormat input : {InputFormat{IQ_DATA, 1, 2, 48000},
                                        {IQ_DATA, 1, 2, 192000},
                                        {0, 1, 1, 48000},
                                        {0, 1, 1, 96000},
                                        {0, 1, 1, 192000}})
            EXPECT_NEAR(narrow_band_hz(mode, input), wanted, 0.01 * wanted) << mode << " at " << input.rate;
    }
}

TEST(Genparm, TheDefaultsKeepTheLockRangeReadyWhileTheAfcIsOff) {
    // The range is set although the AFC switch is 0, so afc_configured must go by the switch: a
    // range of 150 or 350 alone must not make it true.
    for (const auto& [mode, range] : {std::pair{RX_MODE_CW, 150},
                                      {RX_MODE_HSMS, 150},
                                      {RX_MODE_QRSS, 150},
                                      {RX_MODE_AM, 350},
                                      {RX_MODE_SSB, 0}}) {
        start_with(mode, {IQ_DATA, 1, 2, 48000});
        ASSERT_TRUE(set_rx_sizes());
        EXPECT_EQ(genparm[GP_ENABLE_AFC_SPUR_DECODE], 0);
        EXPECT_EQ(genparm[GP_AFC_LOCK_RANGE], range) << mode;
        EXPECT_FALSE(afc_configured());
    }
}

TEST(Genparm, EachBadValueHasItsReason) {
    // The first two rows mark the tolerance of the sampling speed: at 48000 Hz a stored speed that
    // is 10 Hz off passes, and one that is 100 Hz off is refused.
    const struct {
        GenparmRow row;
        int value;
        const char* reason;
    } cases[] = {
        {GP_AD_SPEED, 48010, ""},
        {GP_AD_SPEED, 48100, "Input sampling speed changed 48000  (old=48100)"},
        {GP_AD_SPEED, -48000, "Input sampling speed changed 48000  (old=-48000)"},
        {GP_CHECK, 414, "GENPARM version changed"},
        {GP_ENABLE_MORSE_DECODING, 1, "Mode not compatible with morse decode"},
        {GP_SELLIM_MAXLEVEL, 199, "Illegal value for Sellim maxlevel: 199 (200 to 1000000)"},
        {GP_FIRST_FORWARD_FFT_VERSION, 8, "FFT1 version incompatible with A/D mode"},
        {GP_FIRST_FORWARD_FFT_VERSION, 5, "Parameters say use OpenCL and clFFT - not supported by computer!"},
        {GP_FIRST_FORWARD_FFT_VERSION, 6, "Parameters say use CUDA - not supported by computer!"},
        {GP_FIRST_BACKWARD_FFT_VERSION, 4, "Backwards FFT1 version incompatible with no of channels"},
        {GP_SECOND_FORWARD_FFT_VERSION, 4, "FFT2 version incompatible with no of channels"},
        {GP_FIRST_BACKWARD_FFT_ATT_N, 7, "Illegal value for First backward FFT att. N: 7 (2 to 6)"},
        {GP_SECOND_FORWARD_FFT_ATT_N, 11, "Illegal value for Second forward FFT att. N: 11 (2 to 10)"},
        {GP_OUTPUT_SAMPLING_SPEED, 7999, "Output sampling speed out of range 7999  (8000 to 96000)"},
    };
    for (const auto& [row, value, reason] : cases) {
        start_with(RX_MODE_SSB, {IQ_DATA, 1, 2, 48000});
        // The second FFT is on so that the rows about its version and its attenuation are tried on
        // a chain that has one. Each case starts from fresh defaults and spoils a single value, so
        // the reason can only come from that row.
        genparm[GP_ENABLE_SECOND_FFT] = 1;
        genparm[row] = value;
        EXPECT_EQ(genparm_problem(), reason);
    }
}

TEST(Genparm, LimitsNarrowToTheChainOrFallBackToTheTable) {
    start_with(RX_MODE_WCW, {IQ_DATA, 1, 2, 48000});
    set_rx_sizes();
    EXPECT_EQ(genparm_limits(GP_MAX_NO_OF_SPURS), (GenparmLimits{0, 1170}));
    EXPECT_EQ(genparm_limits(GP_FIRST_FORWARD_FFT_VERSION), (GenparmLimits{0, 6}));
    EXPECT_EQ(genparm_limits(GP_OUTPUT_SAMPLING_SPEED), (GenparmLimits{8000, 96000}));
    // The lowest speed of the device now lies above its highest, 96000, which leaves no range at
    // all. The limits of the table, 5000 to 1000000, take over.
    ui.rx_min_da_speed = 100'000;
    EXPECT_EQ(genparm_limits(GP_OUTPUT_SAMPLING_SPEED), (GenparmLimits{5000, 1'000'000}));
}

TEST(RecordingSettings, TheFirstLineIsWrittenAndReadBack) {
    const RecordingSettings settings{RX_MODE_SSB, false, true, true, -12, 500'000};
    EXPECT_EQ(settings_line(settings, true), "D011 [-12 500000]\n");
    // A small letter, a note before the bracket, a carriage return and text after the first line
    // do not disturb the reading. The three digits are the three flags in their order, while the
    // other form, read with false, has one digit and no pair.
    EXPECT_EQ(parse_settings_line("d011 note [-12 500000]\r\nrest", true), settings);
    EXPECT_EQ(parse_settings_line("K1\n", false), (RecordingSettings{RX_MODE_RADAR, true}));
    // Refused are a letter or a digit out of range, too few digits, and a first line without its
    // line end, even if all else in it is right.
    for (const char* text :
         {"", "\n", "L010 [0 0]\n", "D210 [0 0]\n", "D0 [0 0]\n", "D01 [0 0]\n", "D010 [0 0]", "RIFF\n"})
        EXPECT_FALSE(parse_settings_line(text, true)) << text;

    // A pair that is not two whole numbers is refused as such, as a parameter's value would be.
    EXPECT_EQ(parse_settings_line("D010 [ +7\t-3 ]\n", true),
              (RecordingSettings{RX_MODE_SSB, false, true, false, 7, -3}));
    // A correction that is a whole number but too large is held at the limit, and the line is
    // still accepted.
    EXPECT_EQ(parse_settings_line("D010 [-2000000 0]\n", true)->centre_corr_ppb, -900'000);
    for (const char* text : {"D010 [2000junk 0]\n", "D010 [2000 0junk]\n", "D010 [2000]\n", "D010 [20.5 0]\n",
                             "D010 [12 34\n", "D010 [99999999999 0]\n", "D010 [ ]\n"}) {
        // Starts as false for each text, so that a true below can only come from this call.
        bool refused = false;
        EXPECT_FALSE(parse_settings_line(text, true, &refused)) << text;
        EXPECT_TRUE(refused) << text;
    }
}

TEST(PlaybackTimes, AnEntryBeforeTheStartMeansTheNextDay) {
    // 23 * 3600 + 59 * 60 = 86340. The entry 00.00.30 is second 30, which lies before the start,
    // so a day is added: 30 + 86400 - 86340 = 90. The entry 24.00.30 is second 86430 and gives the
    // same 90 directly.
    constexpr int A_MINUTE_TO_MIDNIGHT = 86340;
    EXPECT_EQ(seconds_into_file("23.59.00", A_MINUTE_TO_MIDNIGHT), 0);
    EXPECT_EQ(seconds_into_file("00.00.30", A_MINUTE_TO_MIDNIGHT), 90);
    EXPECT_EQ(seconds_into_file("24.00.30", A_MINUTE_TO_MIDNIGHT), 90);
    for (const char* entry : {"25.00.00", "00.61.00", "00:00:30", "00.30", "-1.00.00"})
        EXPECT_FALSE(seconds_into_file(entry, 0)) << entry;
}

TEST(TestModes, EachCycleComesBackToOff) {
    // Counts the values of a cycle with 0 among them: 0, 1, 2 and back to 0 gives 3. The bound of
    // 100 ends a cycle that never returns to 0, and the test then fails instead of hanging.
    const auto steps = [](int next(int, bool), bool dword_input) {
        int count = 1;
        for (int value = next(0, dword_input); value != 0 && count < 100; value = next(value, dword_input))
            ++count;
        return count;
    };
    EXPECT_EQ(steps(next_noise_level, false), 17);
    EXPECT_EQ(steps(next_noise_level, true), 34);
    EXPECT_EQ(steps(next_truncation_mask, false), 11);
    EXPECT_EQ(steps(next_truncation_mask, true), 19);
}

} // namespace
} // namespace nivora
