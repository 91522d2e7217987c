/*
 * Draws into a small frame buffer in memory and reads the pixels back to check the waterfall, the
 * dot pairs and the curves. For the waterfall, add_line writes each line's number into a
 * WaterfallStore, WaterfallPicture draws from that store, and numbers_shown decodes the rows
 * again, so a lost, doubled or misplaced line shows up as a wrong number. The last test needs no
 * screen, only the global filter and spectrum settings.
 */
#include "displays/common/dot_trace.h"
#include "displays/common/waterfall_picture.h"
#include "displays/waterfall/line_traces.h"
#include "displays/waterfall/spectrum_plot.h"

#include "core/params/bg.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nivora {
namespace {

class Drawing : public testing::Test {
protected:
    Drawing() {
        create_frame_buffer(320, 240);
        select_font_size(2);
    }
};

/// Every line carries its number as two colour steps, to the right of the time stamps.
class NumberedWaterfall : public Drawing {
protected:
    static constexpr WaterfallArea AREA{.xleft = 0, .first_x = 100, .xpixels = 10, .top = 20, .rows = 100};
    static constexpr int LAST_ROW = AREA.top + AREA.rows - 2;
    static constexpr int BASE = 20;

    void lay_out(int saturate_percent) {
        const auto held = store.lock();
        picture.lay_out(AREA, saturate_percent);
        // With zero 0 and gain 1 a level of n is drawn in colour step n, which lets numbers_shown
        // turn pixels back into levels.
        picture.set_colour_scale({.zero = 0, .gain = 1});
    }

    void add_line(int saturated_pixels = 0) {
        const auto held = store.lock();
        const std::span line = store.next_line();
        const int number = store.lines_made();
        std::ranges::fill(line, 1);
        std::ranges::fill(line.last(saturated_pixels), 100);
        line[0] = 1 + number % BASE;
        line[1] = 1 + number / BASE % BASE;
        store.advance();
    }

    /// The numbers on the screen from the top down; -1 for a black row.
    static std::vector<int> numbers_shown() {
        std::vector<int> numbers;
        for (int y = AREA.top; y <= LAST_ROW; ++y) {
            const auto digit = [&](int pixel) {
                return nvr_get_pixel(AREA.first_x + pixel, y) - waterfall_colours[1];
            };
            numbers.push_back(digit(0) < 0 ? -1 : digit(0) + BASE * digit(1));
        }
        return numbers;
    }

    void expect_lines_in_order() const {
        const std::vector<int> shown = numbers_shown();
        // Some black rows may stand above the newest line, up to 100 / 16 + 3 = 9 of them. If no
        // row holds a number the gap is all 99 rows, and the check below fails.
        const int gap = std::ranges::find_if(shown, [](int number) { return number >= 0; }) - shown.begin();
        ASSERT_LE(gap, AREA.rows / 16 + 3);
        for (int row = gap; row < static_cast<int>(shown.size()); ++row) {
            // The newest line is on top and each row below is one older. Negative numbers are rows
            // that no line has reached, and two digits repeat after 400 lines.
            const int number = store.lines_made() - 1 - (row - gap);
            ASSERT_EQ(shown[row], number < 0 ? -1 : number % (BASE * BASE))
                << store.lines_made() << " lines, row " << row;
        }
        ASSERT_EQ(nvr_get_pixel(AREA.first_x, LAST_ROW + 1), BLACK);
    }

    WaterfallStore store;
    WaterfallPicture picture{store, [] {}};
};

TEST_F(NumberedWaterfall, RowsRunInOrderThroughMovesRepaintsAndTheStoresEnd) {
    lay_out(0);
    // Bursts of 1 to 23 lines vary how far the picture moves at a time, and the loop runs on until
    // the store has dropped 3000 lines.
    for (int burst = 1; store.oldest_line() < 3000; burst = burst % 23 + 1) {
        for (int line = 0; line < burst; ++line)
            add_line();
        ASSERT_TRUE(picture.draw_new_lines());
        // A failed ASSERT leaves only the helper it stands in, so this wrapper is what ends the
        // test.
        ASSERT_NO_FATAL_FAILURE(expect_lines_in_order());
        picture.repaint();
        ASSERT_NO_FATAL_FAILURE(expect_lines_in_order());
    }
    EXPECT_FALSE(picture.draw_new_lines());
}

TEST_F(NumberedWaterfall, AScreenThatWasOvertakenCatchesUp) {
    lay_out(0);
    for (int line = 0; line < 5000; ++line)
        add_line();
    // One call need not catch up with 5000 lines, so it is repeated until nothing is left to draw.
    while (picture.draw_new_lines()) {
    }
    expect_lines_in_order();
}

TEST_F(NumberedWaterfall, ASaturatedLineStaysBlank) {
    lay_out(30);
    for (const int saturated_pixels : {0, 3, 4, 0})
        add_line(saturated_pixels);
    picture.draw_new_lines();
    picture.repaint();
    const std::vector<int> shown = numbers_shown();
    EXPECT_EQ(std::vector(shown.begin() + 5, shown.begin() + 9), (std::vector{3, -1, 1, 0}));
    // A blanked line is no measure of the noise: following it would take the scale further off.
    EXPECT_EQ(picture.newest_levels(2).size(), 1U * AREA.xpixels);
}

TEST_F(Drawing, TwoDotsMeetAndPartWithoutLosingEachOtherOrTheBackground) {
    // The callback gives the colour to put back when a dot leaves. Row 60 is COVERED, so the grey
    // pixel there must survive a dot plotted on it.
    DotTracePair dots([](int, int y) { return y == 50 ? BLUE : y == 60 ? COVERED : BLACK; });
    const auto column = [] {
        return std::vector{nvr_get_pixel(5, 40), nvr_get_pixel(5, 50), nvr_get_pixel(5, 60)};
    };
    nvr_set_pixel(5, 60, GREY);
    dots.reset();
    dots.plot(5, 40, 50);
    // The dots swap places: clearing the old place of one must not wipe out the other, which has
    // just arrived there.
    dots.plot(5, 50, 40);
    EXPECT_EQ(column(), (std::vector{LIGHT_MAGENTA, LIGHT_GREEN, GREY}));
    dots.plot(5, 40, 40);
    EXPECT_EQ(column(), (std::vector{WHITE, BLUE, GREY}));
    dots.plot(5, 60, 40);
    EXPECT_EQ(column(), (std::vector{LIGHT_MAGENTA, BLUE, GREY}));
}

TEST_F(Drawing, ALineThatMovesAwayUncoversTheOneBelowIt) {
    LineTraces traces([](int, int) { return BLACK; });
    const LineTraces::Curve steady{YELLOW, std::vector(screen_width, 50)};
    LineTraces::Curve moving{WHITE, std::vector(screen_width, 60)};
    // One point at row 40 among neighbours at 60 makes the curve climb through rows 50 and 45 at
    // column 11. It hides the yellow curve there because it comes later in the list.
    moving.rows[10] = 40;
    traces.show({steady, moving});
    EXPECT_EQ(nvr_get_pixel(11, 50), WHITE);
    moving.rows[10] = 60;
    traces.show({steady, moving});
    EXPECT_EQ(nvr_get_pixel(11, 50), YELLOW);
    EXPECT_EQ(nvr_get_pixel(11, 45), BLACK);
}

TEST(CorrelationReadOut, SumsTheFilterPassbandAroundTheListeningFrequency) {
    run_sizes.fft1.fft1_size = 1024;
    run_sizes.fft1.fft1_hz_per_bin = 10;
    bg_filter_bw_hz = 500; // 25 bins to either side
    const struct {
        double listening_hz;
        std::pair<int, int> bins;
    } cases[] = {{3000, {275, 325}}, {100, {0, 35}}, {10200, {995, 1023}}};
    // 3000 Hz is bin 300, giving 275 to 325. Bin 10 would start at -15 and bin 1020 would end at
    // 1045, so those ranges are cut to the spectrum's 0 and 1023.
    for (const auto& [hz, bins] : cases) {
        mix1_freq[0] = hz;
        EXPECT_EQ(correlation_bins(), bins) << hz;
    }
    // These globals outlive the test; a negative frequency leaves no listening frequency set for
    // the tests that follow.
    mix1_freq[0] = -1;
    run_sizes.fft1.fft1_size = 0;
}

} // namespace
} // namespace nivora
