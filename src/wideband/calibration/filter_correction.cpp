/*
 * Moves a filter correction between the interleaved global arrays of the signal path and a working
 * copy with one curve for each channel. A copy is taken with installed(), at full or reduced
 * resolution, and goes back through install() or, with its level normalised, through save().
 * Neither of these checks the passband, so is_installable() is for the caller to ask first.
 */
#include "wideband/calibration/filter_correction.h"

#include "core/params/ui.h"
#include "dsp/response_resizing.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/corrections/corrections.h"
#include "wideband/rings/fft1.h"

#include <algorithm>

namespace nivora {
namespace {

/// Scales to a mean square of one, weighted by the desired response.
void normalise(std::span<Complex> factors, std::span<const float> desired) {
    double sum = 0;
    double weights = 0;
    for (std::size_t point = 0; point < desired.size(); ++point) {
        // Points where the desired response is 0 have no say in the scale, though they are scaled
        // too. Factors that are all 2 come out as 1.
        const double weight = desired[point] * desired[point];
        sum += weight * std::norm(ComplexDouble(factors[point]));
        weights += weight;
    }
    if (sum > 0)
        for (Complex& factor : factors)
            factor *= static_cast<float>(std::sqrt(weights / sum));
}

} // namespace

FilterCorrection FilterCorrection::installed(int points) {
    const int channels = ui.rx_rf_channels;
    std::vector<Complex> factors(fft1_filtercorr.begin(), fft1_filtercorr.end());
    std::vector<float> desired(fft1_desired.begin(), fft1_desired.end());
    if (points < fft1_size) {
        transform_filtercorr_double(factors, channels);
        factors = resize_filtercorr(factors, channels, points, Domain::FREQUENCY);
        // The length of `desired` tells the resampling how many points to make; it reads the
        // global array, not the shortened copy.
        desired.resize(points);
        resample_floats(fft1_desired, desired);
    }
    return {separate_channels<Complex>(factors, channels), std::move(desired)};
}

bool FilterCorrection::is_installable() const {
    const auto bins_above = [&](float level) {
        const auto count = std::ranges::count_if(desired, [level](float value) { return value > level; });
        // Counts steps between points, in bins of the first FFT. With fft1_size 16384 and 1024
        // points a step is 16 bins, so at least 69 points must be above 0 and 34 above one half.
        return (count - 1) * (fft1_size / points());
    };
    // A run has a quarter of the calibration's bins, and must still find the passband wide enough.
    return bins_above(0) >= fft1_size / 16 + std::min(4 * 16, fft1_size / 4) &&
           bins_above(0.5F) > fft1_size / 32;
}

void FilterCorrection::install() const {
    install_filtercorr_full(interleave_channels(factors), desired);
}

void FilterCorrection::save() const {
    PerChannel<Complex> stored = factors;
    for (auto& channel : stored)
        normalise(channel, desired);
    write_filtercorr_file(interleave_channels(stored), desired);
}

} // namespace nivora
