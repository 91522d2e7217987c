/*
 * Checks how a wanted zoom becomes a frequency axis that fits both the window and the spectrum. A
 * Zoom is given in bins a pixel or in pixels a bin, with a first bin and a number of bins, and
 * fit_axis() turns it into one whose figures agree. Fixed cases pin down the steps and limits, and
 * a long random run looks for a request that breaks the agreement.
 */
#include "displays/waterfall/zoom.h"

#include <gtest/gtest.h>

#include <random>

namespace nivora {
namespace {

TEST(Zoom, DefaultShowsAboutHalfTheSpectrum) {
    const Zoom zoom = default_zoom(8192, 976);
    // 976 pixels of 4 bins show 3904 of the 8192 bins. Starting at 1429 leaves a third of the 4288
    // hidden bins below the window.
    EXPECT_EQ(zoom.xpoints_per_pixel, 4);
    EXPECT_EQ(zoom.xpoints, 3904);
    EXPECT_EQ(zoom.first_xpoint, 1429);
}

TEST(Zoom, Steps) {
    using State = std::pair<int, int>; // bins a pixel, pixels a bin
    // One of the two counts is zero, except at one bin to one pixel, where both are 1.
    const auto state = [](const Zoom& zoom) { return State(zoom.xpoints_per_pixel, zoom.pixels_per_xpoint); };
    EXPECT_EQ(state(wg_zoom_in({40, 0}, 900)), State(30, 0));
    EXPECT_EQ(state(wg_zoom_in({2, 0}, 900)), State(1, 1));
    EXPECT_EQ(state(wg_zoom_in({0, 4}, 900)), State(0, 8));
    EXPECT_EQ(state(wg_zoom_out({0, 2}, 900, false)), State(1, 1));
    EXPECT_EQ(state(wg_zoom_out({1, 1}, 900, false)), State(2, 0));
    EXPECT_EQ(state(wg_zoom_out({3, 0}, 900, false)), State(4, 0));
    EXPECT_EQ(state(wg_zoom_out({3, 0}, 900, true)), State(6, 0));
    // Zooming out is refused here: with a room of 127 pixels the zoom stays as it was.
    EXPECT_EQ(state(wg_zoom_out({3, 0}, 127, false)), State(3, 0));
}

TEST(Zoom, ARangeNarrowerThanFourBinsShowsFour) {
    const SpectrumShape spectrum{.fft1_size = 1024, .fft1_hz_per_bin = 10};
    // The upper end lies below the lower one, so the range has no width. It starts at 5000 / 10 =
    // bin 500 and is widened to the least width, four bins.
    const FrequencyAxis axis = fit_axis(zoom_for_range(5000, 4000, 976, spectrum), 976, spectrum);
    EXPECT_EQ(axis.zoom.first_xpoint, 500);
    EXPECT_EQ(axis.zoom.xpoints, 4);
}

TEST(Zoom, AWindowWiderThanTheSpectrumIsFilledByTheNearestZoom) {
    struct Case {
        Zoom wanted;
        int room;
        int fft2_points;
        std::pair<int, int> zoom; // bins a pixel, pixels a bin
        int pixels;
    };
    // All 256 bins at 7 pixels each need 1792 of the 1824 pixels, and 8 would need 2048. With 600
    // pixels, 3 a bin would need 768, so it stays at 2. In 100 pixels, 3 bins a pixel would fill
    // only 86, so 2 are taken.
    const Case cases[] = {
        {{0, 2}, 1824, 0, {0, 7}, 1792}, // 256 bins, dragged wide
        {{2, 0}, 1824, 0, {0, 7}, 1792}, // zoomed out beyond the whole spectrum
        {{0, 2}, 1824, 4, {0, 4}, 1024}, // the second FFT allows whole multiples of its points only
        {{0, 2}, 400, 0, {0, 2}, 400},   // narrower: a part of the spectrum at the wanted zoom
        {{0, 2}, 600, 0, {0, 2}, 512},   // a little wider: no finer zoom fills it
        {{9, 0}, 100, 0, {2, 0}, 100},   {{0, 1}, 1824, 0, {0, 7}, 1792},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.room);
        const FrequencyAxis axis =
            fit_axis(one.wanted, one.room,
                     {.fft1_size = 256, .fft1_hz_per_bin = 187.5, .fft2_points_per_bin = one.fft2_points});
        EXPECT_EQ(std::pair(axis.zoom.xpoints_per_pixel, axis.zoom.pixels_per_xpoint), one.zoom);
        EXPECT_EQ(axis.pixels, one.pixels);
    }
}

// The line makers, the scale and the mouse each use another of the axis's figures, so all must tell the same
// story.
TEST(Zoom, AnyRequestGivesAConsistentAxisInsideTheSpectrum) {
    // The fixed seed repeats the same requests, so a traced trial number can be found again.
    std::mt19937 random(1);
    const auto between = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
    for (int trial = 0; trial < 200000; ++trial) {
        const int room = between(33, 2000);
        const int points = between(0, 1) * (1 << between(0, 8));
        const SpectrumShape spectrum{.fft1_size = 1 << between(5, 16),
                                     .fft1_hz_per_bin = 0.5 * (1 << between(0, 11)),
                                     .fft2_points_per_bin = points,
                                     .max_tx_test_slices = points == 0 ? between(0, 1) * (room + 16) : 0};
        // The largest spectrum has 65536 bins, so the first bin may lie beyond either end.
        Zoom wanted{.first_xpoint = between(-70000, 70000)};
        const int factor = between(1, 1 << between(0, 12));
        between(0, 1) != 0 ? wanted.set_bins_per_pixel(factor) : wanted.set_pixels_per_bin(factor);

        const FrequencyAxis axis = fit_axis(wanted, room, spectrum);
        const Zoom& zoom = axis.zoom;
        SCOPED_TRACE(trial);
        ASSERT_GE(zoom.first_xpoint, 0);
        ASSERT_GE(zoom.xpoints, 4);
        ASSERT_LE(zoom.first_xpoint + zoom.xpoints, spectrum.fft1_size);
        ASSERT_LE(axis.pixels, room);
        ASSERT_EQ(zoom.bins_on(axis.pixels), zoom.xpoints);
        // The width in Hz may differ from that of the bins by one bin, since the last pixel may
        // cover its bins only in part.
        ASSERT_NEAR(axis.pixels * axis.hz_per_pixel, zoom.xpoints * spectrum.fft1_hz_per_bin,
                    spectrum.fft1_hz_per_bin);
        if (points > 0) {
            const double fft2_bins =
                axis.fft2_bins_per_pixel > 0 ? axis.fft2_bins_per_pixel : 1.0 / axis.pixels_per_fft2_bin;
            // A bin of the second FFT is fft1_hz_per_bin / points wide. With 10 Hz, 2 points and 4
            // pixels a bin, a pixel is 0.25 * 5 = 1.25 Hz.
            ASSERT_NEAR(fft2_bins * spectrum.fft1_hz_per_bin / points / axis.hz_per_pixel, 1, 1e-9);
        }
    }
}

} // namespace
} // namespace nivora
