#include "displays/baseband/bg_levels.h"
#include "displays/baseband/gain_bar_scale.h"

#include "core/screen/waterfall_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace nivora {
namespace {

TEST(BasebandLevels, TheScaleMovesOnlyWhenTheNoiseLeavesItsBand) {
    struct Case {
        double noise;
        double change;
    };
    for (const auto& [noise, change] :
         {Case{0.5, 2.5}, Case{1.5, 0}, Case{6.5, 0}, Case{21, -18}, Case{-40, 43}})
        EXPECT_DOUBLE_EQ(noise_band_change(noise, WATERFALL_NOISE_BAND), change) << noise;
}

TEST(BasebandLevels, TheNoiseIsTakenFromThePointsThatHoldDataWhateverTheSignalsAndSkirtsTake) {
    // A line in 0.1 dB, each point drawn 2 pixels wide: noise with a grain from 60 to 64 dB, skirts falling
    // 20 dB at both ends, a voice 20 dB above the noise over two fifths of the line, and columns that no line
    // has reached yet.
    std::vector<std::int16_t> line(500, WATERFALL_NO_DATA);
    for (int x = 0; x < 400; ++x) {
        const int point = x / 2;
        line[x] =
            static_cast<std::int16_t>(point > 60 && point < 140 ? 820 + point % 7 : 600 + 10 * (point % 5));
        if (point < 10 || point >= 190)
            line[x] = static_cast<std::int16_t>(line[x] - 200);
    }
    const std::optional<float> noise = waterfall_noise_level(line, 2);
    ASSERT_TRUE(noise);
    EXPECT_GE(*noise, 620); // about the top of the grain, far below the voice
    EXPECT_LE(*noise, 660);
    for (const std::int16_t empty : {WATERFALL_NO_DATA, std::int16_t{-INT16_MAX}})
        EXPECT_EQ(waterfall_noise_level(std::vector<std::int16_t>(4, empty), 1), std::nullopt);

    // Empty bins of a spectrum that has just restarted are left out.
    EXPECT_EQ(spectrum_noise_floor(std::vector<float>{0, 0, 0, 2, 3, 3, 1e6, 1e6, 1e6}), 3);
    EXPECT_EQ(spectrum_noise_floor(std::vector<float>{0, 0}), std::nullopt);
}

TEST(GainBarScale, FineInTheMiddleAndReachingSixtyDecibelsEachWay) {
    struct Case {
        double height;
        double db;
    };
    for (const auto& [height, db] :
         {Case{0, -60}, Case{0.25, -15.75}, Case{0.5, 0}, Case{1, 60}, Case{1.5, 60}}) {
        EXPECT_NEAR(gain_bar_db(height), db, 1e-9) << height;
        EXPECT_NEAR(gain_bar_height(gain_bar_db(height)), std::min(height, 1.0), 1e-9) << height;
    }
    // A hundredth of the bar: under half a dB in the middle, where the ear works, and the rest at the ends.
    EXPECT_LT(gain_bar_db(0.505) - gain_bar_db(0.495), 0.5);
    EXPECT_GT(gain_bar_db(1) - gain_bar_db(0.99), 2.5);
    EXPECT_DOUBLE_EQ(gain_bar_height(-200), 0);
}

} // namespace
} // namespace nivora
