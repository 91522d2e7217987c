/*
 * Converts between screen columns and the quantities that the baseband window's marks stand for.
 * The filter marks use a square-root scale from the left edge, and the BFO marks a linear one
 * around the listening frequency; both rest on the measured layout and the size of the third FFT.
 */
#include "displays/baseband/bg_layout.h"

#include "core/base/saturate.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/output/output.h"

#include <cmath>

namespace nivora {
namespace {

double hz_per_pixel() {
    return double{bg_hz_per_point} / bg.pixels_per_point;
}

int centre_x() {
    return bg_first_x + (fft3_size / 2 - bg_first_point) * bg.pixels_per_point;
}

// Gives 1, 10 and 100 for the three BFO marks.
double bfo_reduction(Mark mark) {
    return std::pow(10.0, mark - MARK_BFO);
}

} // namespace

bool mark_in_use(Mark mark) {
    return mark < MARK_BFO || bfo_in_use();
}

int mark_top(int mark) {
    return bg_spectrum_top + (bg_spectrum_bottom - bg_spectrum_top) * mark / MARK_COUNT;
}

int mark_x(Mark mark) {
    const FilterWidths widths = baseband_filter().widths;
    if (mark < MARK_BFO)
        return bin_to_mark_x(mark == MARK_FLAT ? widths.flat : widths.curved);
    // A BFO beyond the shown range leaves its mark at the edge.
    return clamp_to_int(centre_x() + 0.5 + bg.bfo_freq / bfo_reduction(mark) / hz_per_pixel(), bg_first_x,
                        bg_last_x);
}

int bin_to_mark_x(int bins) {
    // With an FFT of 1024 and 400 columns, 128 bins lie 200 columns in.
    return bg_first_x + static_cast<int>(bg_xpixels() * std::sqrt(2.0 * bins / fft3_size));
}

int mark_x_to_bins(int x) {
    const double share = std::max(x - bg_first_x + 1, 0) / static_cast<double>(bg_xpixels());
    return saturate(share * share * fft3_size / 2);
}

double bfo_for_mark_at(Mark mark, int x) {
    return offset_at_column(x) * bfo_reduction(mark);
}

double offset_at_column(int x) {
    return (x - centre_x()) * hz_per_pixel();
}

} // namespace nivora
