#include "displays/common/plot_height.h"

#include "core/base/format.h"
#include "dsp/vector/spectrum_kernels.h"

#include <limits>

namespace nivora {
namespace {

/// The powers that the kernel takes; the rest are left to plot_height.
bool is_ordinary(float power) {
    constexpr double FAINTEST = 1e-6;
    return power > FAINTEST && power <= std::numeric_limits<float>::max();
}

} // namespace

// `powers` is read again after `heights` is written, so the two must not overlap, and `heights`
// must be at least as long.
void plot_heights(std::span<const float> powers, double pixels_per_10db, std::span<float> heights) {
    constexpr double FAR_OFF_SCREEN = 1e6;
    for (std::size_t k = 0; k < powers.size(); ++k)
        heights[k] = is_ordinary(powers[k]) ? powers[k] : 1;
    log10_values(heights, heights);
    for (std::size_t k = 0; k < powers.size(); ++k) {
        const double height =
            std::fmin(std::fmax(heights[k] * pixels_per_10db, -FAR_OFF_SCREEN), FAR_OFF_SCREEN);
        heights[k] =
            is_ordinary(powers[k]) ? static_cast<float>(height) : plot_height(powers[k], pixels_per_10db);
    }
}

std::string db_text(double power, int decimals, int width) {
    // Zero gives minus infinity and a negative power NaN, and both become dashes.
    const double db = 10 * std::log10(power);
    return std::isfinite(db) ? fit_text(format("%.*f", decimals, db), width) : std::string(width, '-');
}

} // namespace nivora
