#pragma once

// How the bins of the first FFT are spread over the pixels of the main waterfall. Arithmetic only.
namespace nivora {

/// The fields of the same names in `wg`.
struct Zoom {
    int xpoints_per_pixel = 1;
    int pixels_per_xpoint = 1;
    int first_xpoint = 0;
    int xpoints = 0;

    void set_bins_per_pixel(int bins);
    void set_pixels_per_bin(int pixels);

    /// The whole bins that fit on `pixels`, and the whole pixels that `bins` fill.
    int bins_on(int pixels) const;
    int pixels_for(int bins) const;
};

/// The spectrum that is to be shown.
struct SpectrumShape {
    int fft1_size = 0; ///< bins
    double fft1_hz_per_bin = 0;
    int fft2_points_per_bin = 0; ///< 0 without the second FFT
    int max_tx_test_slices = 0;  ///< 0 outside TX TEST
};

struct FrequencyAxis {
    Zoom zoom;
    int pixels = 0;
    double hz_per_pixel = 0;
    int fft2_bins_per_pixel = 0;
    int pixels_per_fft2_bin = 0;
};

/// About half of the spectrum on `pixels`, a little below its middle.
Zoom default_zoom(int spectrum_size, int pixels);

/// The zoom that comes closest to showing the range, given in Hz above bin 0, on `pixels`.
Zoom zoom_for_range(double low_hz, double high_hz, int pixels, const SpectrumShape& spectrum);

/// One step either way on an axis of `pixels`, keeping the lower end of the span.
Zoom wg_zoom_in(Zoom zoom, int pixels);
Zoom wg_zoom_out(Zoom zoom, int pixels, bool second_fft);

/// The axis nearest to `wanted` that lies inside the spectrum, has at most `room` pixels, and gives every bin
/// of both FFTs a whole number of pixels or every pixel a whole number of bins.
FrequencyAxis fit_axis(Zoom wanted, int room, const SpectrumShape& spectrum);

} // namespace nivora
