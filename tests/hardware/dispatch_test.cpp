/*
 * Drives the calls that pass gain and frequency requests to the selected device, and checks both
 * what they write back into the shared parameters and whether they raise a request for the
 * hardware. Each check sets the global state first, makes the call, then reads the same globals.
 * Since that state outlives a test, scope guards put back most of what was changed.
 */
#include "core/base/scope_exit.h"
#include "core/params/converter.h"
#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/params/tg.h"
#include "hardware/airspy/airspyhf.h"
#include "hardware/dispatch.h"
#include "hardware/receivers/gain_steps.h"
#include "hardware/tx_carrier.h"
#include "hardware/tx_control.h"
#include "streams/recording/playback_state.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

struct GainOutcome {
    int gain;
    bool sent;
    bool operator==(const GainOutcome&) const = default;
};

// The fitted gain comes back through fg.gain, which the call overwrites. The watch has to exist
// before the call, so that it sees the request made by it.
GainOutcome ask_gain(int device, int gain_db) {
    RequestWatch watch(rx_gain_counter);
    ui.rx_ad_device_no = device;
    fg.gain = gain_db;
    set_hardware_gain();
    return {fg.gain, watch.take()};
}

TEST(GainDispatch, FitsTheDevicesSteps) {
    // Each row is device, wanted gain and fitted gain. Steps need not be even: -9 becomes 0 and
    // -10 becomes -20 on the same device. INT_MAX must end at the highest step without overflowing
    // on the way.
    const int cases[][3] = {
        {DEV_SDR14, -25, -20},         {DEV_SDR14, 5, 0},         {DEV_PERSEUS, -45, -30},
        {DEV_SDRIQ, -37, -36},         {DEV_BLADERF, 22, 21},     {DEV_BLADERF, -23, -21},
        {DEV_EXCALIBUR, -7, -6},       {DEV_AFEDRI_NET, 0, -1},   {DEV_AFEDRI_NET, 36, 35},
        {DEV_AFEDRI_NET, -12, -10},    {DEV_ELAD_FDMS1, -9, 0},   {DEV_ELAD_FDMS1, -10, -20},
        {DEV_AIRSPY, -999, -84},       {DEV_AIRSPY_HF, -13, -12}, {DEV_CLOUDIQ, -7, -7},
        {DEV_AFEDRI_NET, INT_MAX, 35},
    };
    for (const auto& [device, wanted, fitted] : cases)
        EXPECT_EQ(ask_gain(device, wanted), (GainOutcome{fitted, true})) << device << " at " << wanted;
}

TEST(GainDispatch, WalksATunersListOnlyWhileThereIsOne) {
    EXPECT_EQ(ask_gain(DEV_RTL2832, 15), (GainOutcome{15, false}));
    EXPECT_EQ(rtl2832_gains.open({0, 9, 14, 27}, 1), 1);
    const ScopeExit close([] { rtl2832_gains.close(); });
    const int steps[][3] = {{2, 1, 14}, {2, 3, 27}, {4, 3, 27}, {-20, 0, 0},
                            {-1, 0, 0}, {3, 3, 27}, {1, 1, 9}};
    // The entries are tenths of a decibel and the shown gain is rounded, so 14 shows as 1 and 27
    // as 3. The rows depend on their order: asking for 2 gives 14 the first time and 27 the next.
    for (const auto& [wanted, shown, entry] : steps) {
        EXPECT_EQ(ask_gain(DEV_RTL2832, wanted), (GainOutcome{shown, true})) << wanted;
        EXPECT_EQ(rtl2832_gains.current(), entry) << wanted;
    }
    // The list is still open here; nothing is sent because entry 9, shown as 1, is already in use.
    EXPECT_FALSE(ask_gain(DEV_RTL2832, 1).sent);
}

TEST(GainDispatch, LeavesAloneWhatItDoesNotControl) {
    const ScopeExit restore([] {
        airspyhf_agc_on = false;
        file_input_state = FILE_INPUT_NONE;
    });
    airspyhf_agc_on = true;
    EXPECT_EQ(ask_gain(DEV_AIRSPY_HF, -6), (GainOutcome{0, false}));
    // While a file is being read, -25 stays as it is, though the same device would otherwise be
    // fitted to -20.
    file_input_state = FILE_INPUT_READING;
    EXPECT_EQ(ask_gain(DEV_SDR14, -25), (GainOutcome{-25, false}));
}

TEST(FrequencyDispatch, DirectionFollowsNyquistZoneSamplingAndConverter) {
    struct Case {
        int device, radio, input_mode;
        double mhz;
        int direction;
    };
    const Case cases[] = {
        {DEV_SDR14, 0, IQ_DATA, 50, -1},
        {DEV_SDR14, 0, IQ_DATA, 80, 1},
        {DEV_SDRIQ, 0, IQ_DATA, 7, 1},
        {DEV_AIRSPY, 0, IQ_DATA, 144, 1},
        {DEV_AIRSPY, 0, 0, 144, -1},
        {0, RADIO_UNDEF_REVERSED, IQ_DATA, 7, -1},
        {DEV_PERSEUS, RADIO_UNDEF_REVERSED, IQ_DATA, 7, 1},
    };
    const ScopeExit restore([] { ui = {}; });
    // The converter's sign multiplies the device's own direction: mode 1 turns the -1 of the first
    // row into 1, while modes 0 and 5 leave it alone.
    for (const auto& [converter_mode, sign] : {std::pair{0, 1}, {1, -1}, {5, 1}})
        for (const Case& c : cases) {
            ui = {.rx_input_mode = c.input_mode,
                  .rx_rf_channels = 1,
                  .rx_ad_device_no = c.device,
                  .rx_soundcard_radio = c.radio,
                  .converter_mode = converter_mode};
            converter_lo_from_ui();
            fg.center_freq = c.mhz;
            RequestWatch watch(rx_freq_counter);
            set_hardware_frequency();
            EXPECT_EQ(passband_direction, sign * c.direction) << c.device << " at " << c.mhz;
            EXPECT_EQ(watch.take(), c.device >= DEV_SDR14);
        }
}

TEST(TxControl, AFixedOscillatorKeepsTheCarrierInsideTheAudioBand) {
    const TempFolder folder;
    const ScopeExit restore([] { ui = {}; });
    ui = {.tx_da_speed = 48000, .tx_soundcard_radio = RADIO_SI570, .transceiver_mode = 1};
    fg.center_freq = 7.05;
    // An offset of 19000 Hz is kept. At 7.07 it would be -20000 Hz, which is too far, so the
    // carrier falls back to -16800 Hz, 35% of the sample rate, and tg.freq moves to 7.0668.
    for (const auto& [mhz, carrier_hz] : {std::pair{7.031, 19000}, {7.0, 16800}, {7.07, -16800}}) {
        tg.freq = mhz;
        set_tx_frequency();
        EXPECT_NEAR(tx_carrier_freq, carrier_hz, 1e-3);
        EXPECT_NEAR(tg.freq, 7.05 - carrier_hz * 1e-6, 1e-9);
    }
}

} // namespace
} // namespace nivora
