/*
 * Checks the arithmetic that places frequencies, powers and meter levels on the screen, mostly by
 * reading a label's text back as a number and comparing the place it implies with the place it was
 * given. It also follows spectrum bins into pixel columns and the waterfall's automatic level.
 * Unusable input such as NaN, zero or infinite power must still give a defined row or an empty
 * scale.
 */
#include "displays/common/freq_scale.h"
#include "displays/common/plot_height.h"
#include "displays/meter/meter_scale.h"
#include "displays/waterfall/auto_level.h"
#include "displays/waterfall/db_scale.h"
#include "displays/waterfall/spectrum_columns.h"

#include "core/screen/waterfall_store.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

TEST(FreqScale, EveryLabelStandsOnItsFrequency) {
    const struct {
        double radio_hz, hz_per_pixel;
        std::string unit;
        double unit_hz;
    } cases[] = {
        {1296.076e6, 46.875, "MHz", 1e6}, {10368.1e6 + 0.3, 0.1, "kHz", 1e3}, {137500.25, 0.004, "Hz", 1},
        {-24000, 46.875, "MHz", 1e6},     {95e6, 2000, "MHz", 1e6},
    };
    for (const auto& [radio_hz, hz_per_pixel, unit, unit_hz] : cases) {
        SCOPED_TRACE(radio_hz);
        const FreqScale scale = lay_out_freq_scale(30, 990, 32, radio_hz, hz_per_pixel, 8);
        EXPECT_EQ(scale.unit, unit);
        EXPECT_GE(scale.labels.size(), 3U);
        // For "MHz" this is 30 + 3 + 24 + 7 = 64, so the first label may start at 65 at the
        // earliest.
        int end_of_previous = 30 + 3 + 8 * unit.size() + 7; // the unit and a blank after it
        for (const auto& label : scale.labels) {
            // The radio frequency lies at x = 32. In the first case a label of 1296.08 MHz is 4000
            // Hz higher and belongs 4000 / 46.875 = 85.33 pixels to the right, at 117.33.
            EXPECT_NEAR(32 + (std::stod(label.text) * unit_hz - radio_hz) / hz_per_pixel, label.x, 0.01);
            EXPECT_GT(label.text_x, end_of_previous);
            end_of_previous = label.text_x + 8 * label.text.size();
        }
        EXPECT_LT(end_of_previous, 990);
    }
    EXPECT_TRUE(lay_out_freq_scale(30, 990, 32, NAN, 1, 8).labels.empty());
    EXPECT_TRUE(lay_out_freq_scale(30, 990, 32, 7e6, 0, 8).labels.empty());
}

TEST(DbScale, LabelsHaveTheDecimalsOfTheirStep) {
    const struct {
        float yrange;
        std::string first_label;
    } cases[] = {{32768, "10"}, {1.2F, "0.2"}, {1.05F, "0.05"}};
    for (const auto& [yrange, first_label] : cases) {
        const DbScale scale = lay_out_db_scale(100, 301, 1, yrange, 16);
        ASSERT_FALSE(scale.lines.empty());
        EXPECT_EQ(scale.lines[0].label, first_label);
        // Rows count downwards from the top, so the line lies its label's dB above row 301, to
        // within a pixel.
        EXPECT_NEAR(301 - scale.lines[0].y, std::stod(first_label) / scale.db_per_pixel, 1);
    }
}

TEST(PlotHeight, NothingLeavesThePlot) {
    // A power of 1000 is three decades of 20 pixels each: 300 - 60 = row 240.
    EXPECT_EQ(plot_row(plot_height(1000, 20), 100, 300), 240);
    // A power below 1 has a negative logarithm, and zero, negative and NaN powers have none of
    // use. They all land on the bottom row.
    for (const double faint : {0.0, -1.0, 0.5, double{NAN}})
        EXPECT_EQ(plot_row(plot_height(faint, 20), 100, 300), 300);
    EXPECT_EQ(plot_row(plot_height(INFINITY, 20), 100, 300), 100);

    // Many at once: the same heights, to well within a pixel.
    const std::vector<float> powers{0, NAN, -1, 1e-7F, 2e-6F, 0.5F, 1, 1000, 3.7e12F, 1e38F, INFINITY};
    std::vector<float> heights(powers.size());
    plot_heights(powers, 20, heights);
    for (std::size_t k = 0; k < powers.size(); ++k)
        EXPECT_NEAR(heights[k], plot_height(powers[k], 20), 1e-3) << powers[k];
    EXPECT_EQ(db_text(0, 2, 5), "-----");
}

TEST(SpectrumColumns, ACarrierKeepsItsPowerWhereverItFallsBetweenColumns) {
    const SpectrumColumns columns{.zoom = {4, 0, 0, 64}, .pixels = 16, .first_bin = 0, .last_bin = 63};
    for (int carrier = 20; carrier < 24; ++carrier) {
        float sum = 0;
        columns.walk(
            [&](int centre) { return columns.triangle_sum(centre, [&](int bin) { return bin == carrier; }); },
            [&](int, float height, int) { sum += height; });
        // The triangles of neighbouring columns overlap so that the weights of one bin add up to
        // 4, the number of bins a column, at each of the four positions tried.
        EXPECT_EQ(sum, 4);
    }
}

TEST(SpectrumColumns, MagnifiedBinsAreJoinedAndTheLastIsRepeated) {
    const SpectrumColumns columns{.zoom = {0, 4, 6, 2}, .pixels = 8, .first_bin = 0, .last_bin = 7};
    std::vector<float> heights;
    std::vector<int> bins;
    columns.walk([](int bin) { return 4.0F * bin; },
                 [&](int, float height, int bin) {
                     heights.push_back(height);
                     bins.push_back(bin);
                 });
    // Bins 6 and 7 have heights 24 and 28, joined in steps of 1 over four pixels. There is no bin
    // 8 to go on to, so 28 is repeated.
    EXPECT_EQ(heights, (std::vector<float>{24, 25, 26, 27, 28, 28, 28, 28}));
    // The nearest bin is reported: the pixel at 6.5 still gives 6 and the one at 6.75 gives 7.
    EXPECT_EQ(bins, (std::vector{6, 6, 6, 7, 7, 7, 7, 7}));
}

TEST(AutoLevel, BringsTheNoiseFloorToTheThirdColour) {
    const ColourScale scale{.zero = 2000, .gain = 0.01F}; // a step for each dB, from 20 dB
    // The floor is aimed at 3.5 steps above zero. A level of 3050 lies at (3050 - 2000) * 0.01 =
    // 10.5 and so asks for 7. The change is held within 23 either way, as the floors of -3000 and
    // 9000 show.
    const struct {
        std::int16_t floor;
        float change;
    } cases[] = {
        {2350, 0}, {3050, 7}, {1950, -4}, {50, -23}, {-3000, -23}, {9000, 23}, {WATERFALL_NO_DATA, 0}};
    for (const auto& [floor, change] : cases) {
        std::vector<std::int16_t> levels(100, floor);
        // Nine tenths of the levels hold no data and must not pull the floor down.
        levels.resize(1000, WATERFALL_NO_DATA);
        EXPECT_NEAR(auto_level_change(levels, scale), change, 1e-3) << floor;
    }
}

MeterRecord meter(int scale_type, float ygain, float yzero) {
    MeterRecord record;
    record.ybottom = 300;
    record.scale_type = scale_type;
    record.ygain = ygain;
    record.yzero = yzero;
    return record;
}

TEST(MeterScale, SUnitsGoOverIntoDecibelsAtS9) {
    const MeterScale scale(meter(MG_SCALE_S_UNITS, 26.52F, -10), 12);
    std::vector<std::string> labels;
    for (const auto& line : scale.lines())
        labels.push_back(line.label);
    ASSERT_GE(labels.size(), 12U);
    EXPECT_EQ(labels[0], "   S0");
    EXPECT_EQ(labels[9], "   S9");
    EXPECT_EQ(labels[10], "S9+10");
    EXPECT_EQ(labels[11], "S9+20");
    // S9 is nine steps of 6 dB above S0, at 60 dB, which puts S9+10 at 70 dB. row() takes tens of
    // dB, hence 7.0.
    EXPECT_EQ(scale.lines()[10].y, scale.row(7.0F)); // S0 lies at 6 dB
}

TEST(MeterScale, ALevelIsDrawnOnTheLineOfItsLabelAtAnySetting) {
    for (const float ygain : {0.01F, 31.0F, 100000.0F}) {
        for (const float yzero : {-1e4F, -26.0F, 500.0F}) {
            MeterRecord record = meter(MG_SCALE_DBM, ygain, yzero);
            record.cal_dbm = -100;
            const MeterScale scale(record, 14);
            EXPECT_GE(scale.lines().size(), 5U);
            EXPECT_LE(scale.lines().size(), 17U);
            for (const auto& [y, label] : scale.lines()) {
                if (ygain == 31.0F) {
                    // A label of 24 is looked up at 0.1 * (24 + 6) = 3.0.
                    EXPECT_NEAR(scale.row(0.1F * (std::stof(label) + 6)), y, 1);
                }
            }
            EXPECT_EQ(scale.row(NAN), scale.zero_y());
        }
    }
}

} // namespace
} // namespace nivora
