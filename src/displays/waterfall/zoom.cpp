#include "displays/waterfall/zoom.h"

#include "core/base/ring.h"
#include "core/base/saturate.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int MIN_BINS_SHOWN = 4;
constexpr int MIN_AXIS_PIXELS = 32;

/// Zooming out beyond the whole spectrum shrinks the window; this is where that stops.
constexpr int MIN_PIXELS_TO_ZOOM_OUT = 128;

/// TX TEST measures a slice of the band every 600 Hz, and every slice needs a pixel of its own.
constexpr double TX_SLICE_HZ = 600;

void limit_for_tx_test(Zoom& zoom, int room, const SpectrumShape& spectrum) {
    constexpr double COARSEST_PIXEL_HZ = 595;
    constexpr double MAX_MAGNIFICATION_HZ = 400;
    const double hz = spectrum.fft1_hz_per_bin;
    if (zoom.xpoints_per_pixel * hz > TX_SLICE_HZ)
        zoom.set_bins_per_pixel(saturate(COARSEST_PIXEL_HZ / hz));
    if (zoom.pixels_per_xpoint * hz > MAX_MAGNIFICATION_HZ)
        zoom.set_pixels_per_bin(saturate(MAX_MAGNIFICATION_HZ / hz));
    const int most_bins = saturate(spectrum.max_tx_test_slices * TX_SLICE_HZ / hz);
    zoom.xpoints = std::min(zoom.bins_on(room), std::max(most_bins, MIN_BINS_SHOWN));
}

/// A first-FFT bin must take a whole number of pixels for each of its `points` in the second FFT, or the
/// other way round. `points` is a power of two.
int magnification_for_fft2(int pixels_per_bin, int points, int room) {
    if (pixels_per_bin >= points)
        return pixels_per_bin / points * points;
    const int rounded = round_up_to_power_of_2(pixels_per_bin);
    return rounded * MIN_BINS_SHOWN <= room ? rounded : rounded / 2;
}

} // namespace

void Zoom::set_bins_per_pixel(int bins) {
    xpoints_per_pixel = std::max(bins, 1);
    pixels_per_xpoint = bins <= 1 ? 1 : 0;
}

void Zoom::set_pixels_per_bin(int pixels) {
    pixels_per_xpoint = std::max(pixels, 1);
    xpoints_per_pixel = pixels <= 1 ? 1 : 0;
}

int Zoom::bins_on(int pixels) const {
    return pixels_per_xpoint > 0 ? pixels / pixels_per_xpoint : pixels * xpoints_per_pixel;
}

int Zoom::pixels_for(int bins) const {
    return pixels_per_xpoint > 0 ? bins * pixels_per_xpoint : bins / xpoints_per_pixel;
}

Zoom default_zoom(int spectrum_size, int pixels) {
    const double bins_per_pixel = 0.5 * spectrum_size / pixels;
    Zoom zoom;
    if (bins_per_pixel > 1)
        zoom.set_bins_per_pixel(saturate(bins_per_pixel + 0.5));
    else
        zoom.set_pixels_per_bin(saturate(1.01 / bins_per_pixel));
    zoom.xpoints = zoom.bins_on(pixels);
    zoom.first_xpoint = (spectrum_size - zoom.xpoints) / 3;
    return zoom;
}

Zoom zoom_for_range(double low_hz, double high_hz, int pixels, const SpectrumShape& spectrum) {
    // A range that was made from bin numbers must give the same numbers back.
    constexpr double ROUNDING_BINS = 0.001;
    const auto bins = [&](double hz, int least) {
        return clamp_to_int(hz / spectrum.fft1_hz_per_bin + ROUNDING_BINS, least, spectrum.fft1_size);
    };
    Zoom zoom{.first_xpoint = bins(low_hz, 0), .xpoints = bins(high_hz - low_hz, MIN_BINS_SHOWN)};
    if (zoom.xpoints <= pixels)
        zoom.set_pixels_per_bin(pixels / zoom.xpoints);
    else
        zoom.set_bins_per_pixel(zoom.xpoints / pixels);
    return zoom;
}

Zoom wg_zoom_in(Zoom zoom, int pixels) {
    constexpr int LARGE_STEPS_FROM = 30;
    const int bins = zoom.xpoints_per_pixel;
    if (zoom.pixels_per_xpoint > 0)
        zoom.set_pixels_per_bin(2 * zoom.pixels_per_xpoint);
    else
        zoom.set_bins_per_pixel(bins >= LARGE_STEPS_FROM ? 3 * bins / 4 : bins - 1);
    zoom.xpoints = zoom.bins_on(pixels);
    return zoom;
}

Zoom wg_zoom_out(Zoom zoom, int pixels, bool second_fft) {
    if (pixels < MIN_PIXELS_TO_ZOOM_OUT)
        return zoom;
    const int bins = zoom.xpoints_per_pixel;
    if (zoom.pixels_per_xpoint > 1)
        zoom.set_pixels_per_bin(zoom.pixels_per_xpoint / 2);
    else
        zoom.set_bins_per_pixel(second_fft ? 2 * bins : bins + 1);
    zoom.xpoints = zoom.bins_on(pixels);
    return zoom;
}

namespace {

/// A window made wider than the whole spectrum covers at this zoom gets the magnification that fills it,
/// rather than being cut back to the spectrum's pixels.
void fill_room(Zoom& zoom, int room, int spectrum_size) {
    if (zoom.bins_on(room) <= spectrum_size)
        return;
    if (room >= spectrum_size)
        zoom.set_pixels_per_bin(room / spectrum_size);
    else
        zoom.set_bins_per_pixel(spectrum_size / room);
}

} // namespace

FrequencyAxis fit_axis(Zoom zoom, int room, const SpectrumShape& spectrum) {
    const int points = spectrum.fft2_points_per_bin;
    fill_room(zoom, room, spectrum.fft1_size);
    if (zoom.pixels_per_xpoint > 0)
        zoom.set_pixels_per_bin(std::min(zoom.pixels_per_xpoint, room / MIN_BINS_SHOWN));
    else
        zoom.set_bins_per_pixel(std::min(zoom.xpoints_per_pixel, spectrum.fft1_size / MIN_AXIS_PIXELS));
    zoom.xpoints = zoom.bins_on(room);
    if (points > 0 && zoom.pixels_per_xpoint > 1) {
        zoom.set_pixels_per_bin(magnification_for_fft2(zoom.pixels_per_xpoint, points, room));
        zoom.xpoints = std::min(zoom.xpoints, zoom.bins_on(room));
    }
    if (spectrum.max_tx_test_slices > 0)
        limit_for_tx_test(zoom, room, spectrum);
    zoom.xpoints = std::min(zoom.xpoints, spectrum.fft1_size);

    // Only the first FFT's line maker can fill a part of a bin at the right end.
    const bool fills_room = points == 0 && zoom.xpoints == zoom.bins_on(room);
    const int pixels = fills_room ? room : zoom.pixels_for(zoom.xpoints);
    zoom.xpoints = zoom.bins_on(pixels);
    zoom.first_xpoint = std::clamp(zoom.first_xpoint, 0, spectrum.fft1_size - zoom.xpoints);

    FrequencyAxis axis{.zoom = zoom, .pixels = pixels};
    axis.hz_per_pixel = zoom.pixels_per_xpoint > 0 ? spectrum.fft1_hz_per_bin / zoom.pixels_per_xpoint
                                                   : spectrum.fft1_hz_per_bin * zoom.xpoints_per_pixel;
    if (points > 0 && zoom.pixels_per_xpoint >= points)
        axis.pixels_per_fft2_bin = zoom.pixels_per_xpoint / points;
    else if (points > 0)
        axis.fft2_bins_per_pixel =
            zoom.pixels_per_xpoint > 0 ? points / zoom.pixels_per_xpoint : points * zoom.xpoints_per_pixel;
    return axis;
}

} // namespace nivora
