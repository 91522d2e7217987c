#pragma once

#include "narrowband/baseband/symmetric_fir.h"
#include "narrowband/fft3/fft3_shape.h"

#include <span>
#include <vector>

// The baseband filter is drawn on the bins of the third FFT: a flat passband with parabolic skirts.
namespace nivora {

/// Bins on one side of the centre.
struct FilterWidths {
    int flat = 1;   ///< the centre bin counts
    int curved = 0; ///< a skirt reaches zero at twice this
};

/// In thousandths of the filter's half width.
struct Notch {
    int pos = 0; ///< below the listening frequency
    int width = 0;
};

struct FilterRequest {
    FilterWidths widths;
    int coh_factor = 1; ///< how many times narrower the carrier filter is
    int shift = 0;      ///< bins downwards
    std::span<const Notch> notches;
    bool fir = false; ///< whether the time-domain forms are wanted
};

/// Arrays have a value for each bin, with the listening frequency in the middle.
struct BasebandFilter {
    FilterWidths widths;
    /// Bins from the centre to the end of the skirt, where its gain reaches zero. Without a skirt that is the
    /// edge bin, which passes half. Notches count in thousandths of it and the squelch looks as far.
    int halfwidth = 0;
    double passband = 0; ///< bins between the half-gain points, before notches and shift
    std::vector<float> response;
    std::vector<float> carrier;

    // What a signal meets once the window has smeared it over its neighbour bins; 1 at the peak.
    std::vector<float> seen_response;
    std::vector<float> seen_carrier;
    double width_3db = 0; ///< bins; at a half and at a thousandth of seen_response
    double width_30db = 0;

    SymmetricFir fir;
    SymmetricFir carrier_fir;
};

/// The whole bins in `hz`. A width that was stored as a float gives its own number of bins back.
int whole_bins(double hz, double hz_per_bin);

/// Narrows both parts until they fit into `room` bins. With `whole_skirt` it must fit down to its zero.
FilterWidths fit_filter(FilterWidths wanted, int room, bool whole_skirt);

BasebandFilter design_filter(const FilterRequest& request, const Fft3Shape& shape);

/// The number of bins that the second mixer must keep so that nothing aliases; with `oversampled`, twice
/// that.
int mix2_size_for(const BasebandFilter& filter, const Fft3Shape& shape, bool oversampled);

} // namespace nivora
