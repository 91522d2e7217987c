/*
 * Checks the rounding rules and byte streams behind several receiver controls without a device, by
 * calling the functions and comparing results with worked values. Pin states for the I2C bus are
 * first decoded back into bytes, so those expectations read as bus transactions; the other checks
 * look at curves, frequencies and report bytes directly.
 */
#include "hardware/afedri_usb/afedri_usb_reports.h"
#include "hardware/control_window.h"
#include "hardware/elektor/elektor_protocol.h"
#include "hardware/elektor/preselector.h"
#include "hardware/funcube/funcube_tuner.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

using Transactions = std::vector<std::vector<int>>;

/// As a chip on the bus sees it: data on pin 0, clock on pin 1, nine clocks for each byte.
Transactions decode_i2c(const Bytes& states) {
    Transactions transactions;
    int before = 3;
    int bits = 0;
    int word = 0;
    for (const int now : states) {
        // Data falling while the clock stays high is a start condition, so a repeated start opens
        // a new transaction too.
        if ((before & now & 2) && (before & 1) && !(now & 1)) {
            transactions.emplace_back();
            bits = word = 0;
        } else if (!(before & 2) && (now & 2) && !transactions.empty()) {
            word = word << 1 | (now & 1);
            // The ninth bit is the acknowledge, which the shift drops: 0xD2 arrives as 0x1A4 or
            // 0x1A5. The clock's rise before a stop adds one stray bit that completes no byte.
            if (++bits % 9 == 0)
                transactions.back().push_back(word >> 1 & 0xFF), word = 0;
        }
        before = now;
    }
    return transactions;
}

TEST(ElektorProtocol, ProgramsTheOscillatorAndLeavesTheOtherPins) {
    const Bytes states = elektor_pll_write(0xAF, ElektorOscillator(7.05), 127);
    EXPECT_EQ(states.size(), 317u);
    EXPECT_EQ(decode_i2c(states),
              (Transactions{{0xD2, 0x40, 0xD2, 0xBD, 0x30}, {0xD2, 0x0C, 0x0A}, {0xD2, 0x13, 0x7F}}));
    for (const int state : states)
        ASSERT_EQ(state & ~3, 0xAC);
    EXPECT_EQ(ElektorOscillator(7.05).receive_hz(), 7050000);
    EXPECT_EQ(decode_i2c(elektor_pll_write(3, ElektorOscillator(20), 0))[0],
              (std::vector{0xD2, 0x40, 0xD1, 0x8C, 0x17}));
    EXPECT_EQ(decode_i2c(elektor_preselector_write(3, 200)), (Transactions{{0x90, 0x40, 200}}));
}

TEST(Preselector, DrawsALineThroughWhatItHasLearned) {
    PreselectorCurves curves;
    EXPECT_FALSE(curves[1].covers(0));
    curves[1].learn({4000, 150});
    curves[1].learn({3000, 40});
    curves[1].learn({3000, 50});
    const PreselectorCurve curve = parse_preselector_curves(preselector_curves_text(curves))[1];
    // The second value for 3000 replaced the first, so the line rises by 100 per 1000 kHz: 2750
    // gives 25, and 5050 reaches 255, where the result stays.
    for (const auto& [khz, value] :
         {std::pair(2500, 0), {2750, 25}, {3500, 100}, {4500, 200}, {5050, 255}, {9000, 255}})
        EXPECT_EQ(curve.value_at(khz), value) << khz;
    EXPECT_TRUE(curve.covers(2500) && curve.covers(5050) && !curve.covers(5051));
}

TEST(Preselector, ANewEndOfAFullCurveLeavesNoHoles) {
    PreselectorCurve curve;
    for (int i = 1; i <= 10; ++i)
        curve.learn({1000 * i, 20 * i});
    // Only eight points are kept, yet the line above must stay whole: 170 at 8500 is midway
    // between 160 at 8000 and 180 at 9000.
    curve.learn({3500, 10});
    EXPECT_EQ(curve.points().front(), (PreselectorCurve::Point{3500, 10}));
    EXPECT_EQ(curve.points().size(), 8u);
    EXPECT_EQ(curve.value_at(8500), 170);
}

TEST(FunCube, FrequenciesLandOnTheGrid) {
    for (int khz = 432000; khz <= 433000; ++khz)
        ASSERT_EQ(FcdFrequency(0.001 * khz, 0).sent_hz, 1000 * khz);
    EXPECT_EQ(FcdFrequency(1296.1, 0).sent_hz, 1296100000);
    EXPECT_EQ(FcdFrequency(144.101096, 0).sent_hz, 144101100);
    EXPECT_EQ(FcdFrequency(14.000015, 0).sent_hz, 14000010);
    // A correction of 1000 moves 100 MHz by 100 Hz, one part in a million, and leaves the nominal
    // frequency as asked.
    EXPECT_EQ(FcdFrequency(100, 1000).sent_hz, 100000100);
    EXPECT_EQ(FcdFrequency(100, 1000).nominal_hz, 100000000);
    EXPECT_EQ(format_freq_29("FCDPP Freq: ", 145000000), "FCDPP Freq:    145,000,000 Hz");
}

TEST(AfedriUsb, GainIsSharedBetweenAmplifierAndStep) {
    const struct {
        int type, asked, given, vga_code, step;
    } cases[] = {{VGA_AD8330, -30, -10, 0, 1}, {VGA_AD8330, 38, 38, 120, 4}, {VGA_AD8330, 50, 41, 120, 7},
                 {VGA_AD8369, 0, -1, 24, 1},   {VGA_AD8369, 39, 38, 120, 3}, {VGA_AD8369, 44, 44, 120, 6}};
    // Both reports together make the gain: with the AD8330 code at 120, going from step 4 to step
    // 7 lifts 38 to 41.
    for (const auto& [type, asked, given, vga_code, step] : cases) {
        const AfedriUsbGain gain = *afedriusb_gain(type, asked);
        EXPECT_EQ(std::tuple(gain.gain_db, gain.reports[0][2], gain.reports[1][2]),
                  std::tuple(given, vga_code, step));
    }
    EXPECT_FALSE(afedriusb_gain(2, 0));
}

} // namespace
} // namespace nivora
