/*
 * Supplies the powers and the decibel scale that the graph draws. The newest stored transforms are
 * summed bin by bin; with two channels the sums are then turned into a wanted and an orthogonal
 * polarization. The scale follows the main waterfall's zero and gain, shifted and stretched by the
 * window's own settings.
 */
#include "displays/hires/hires_power.h"

#include "core/params/genparm.h"
#include "core/params/pg.h"
#include "core/params/wg.h"
#include "core/screen/scale_step.h"
#include "core/screen/text.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

#include <cmath>

namespace nivora {
namespace {

constexpr int AT_REST = 500;

template <class Power>
std::vector<Power> sum_newest(std::span<Power> ring, int first_bin, int count, int transforms) {
    std::vector<Power> sum(count);
    const Fft2Ring::Position next = fft2.written();
    for (int age = 1; age <= transforms; ++age) {
        // `next` is the position after the newest transform: with next 10 and three transforms, 9,
        // 8 and 7 are summed.
        const std::size_t block = fft2.index(next - age);
        // The range must stay inside one transform; beyond fft2_size it would run into the
        // neighbouring block.
        const auto powers = ring.subspan(block * fft2_size + first_bin, count);
        for (int i = 0; i < count; ++i)
            sum[i] += powers[i];
    }
    return sum;
}

} // namespace

PolarizedPowers resolve_polarizations(const CrossPower& sum, float x_weight, Complex y_weight) {
    const float x_share = x_weight * x_weight;
    const float y_share = std::norm(y_weight);
    // The cross term moves power between the two results. Weights 0.6 and 0.8 with x2, y2 and
    // re_xy all 1 give 0.96, hence 1.96 and 0.04; the total stays 2.
    const float coherent = 2 * x_weight * (Complex(sum.re_xy, sum.im_xy) * y_weight).real();
    return {x_share * sum.x2 + y_share * sum.y2 + coherent, x_share * sum.y2 + y_share * sum.x2 - coherent};
}

std::vector<PolarizedPowers> hg_power_shown(int first_bin, int count, int transforms) {
    std::vector<PolarizedPowers> hg_power;
    if (fft2.fft2_xypower.empty()) {
        for (const float sum : sum_newest(fft2.fft2_power, first_bin, count, transforms))
            hg_power.push_back({sum, 0});
    } else {
        for (const CrossPower& sum : sum_newest(fft2.fft2_xypower, first_bin, count, transforms))
            hg_power.push_back(resolve_polarizations(sum, pol.c1, {pol.c2, pol.c3}));
    }
    return hg_power;
}

HgDbScale HgDbScale::make(int gain, int zero, int height) {
    constexpr double BELOW_WATERFALL_ZERO = 0.08; // of the height, so that the noise floor shows
    // The two branches meet at 1 for gains 500 and 501. A gain of 400 gives 101, about ten times
    // the decibels per pixel; 509 gives 1/9, a third of them.
    const double squeeze = gain <= AT_REST ? AT_REST + 1.0 - gain : 1.0 / (gain - AT_REST);

    HgDbScale scale;
    scale.db_per_pixel = 0.5 * std::sqrt(squeeze) / std::max(wg.wat_db_gain.load(), 0.001F);
    scale.step = scale.db_per_pixel * text_height * 1.3;
    adjust_scale(scale.step);
    const double natural_bottom = wg.wat_db_zero - height * scale.db_per_pixel * BELOW_WATERFALL_ZERO;
    // Keeps the bottom on a whole number of steps. A natural bottom of 13 with step 5 becomes 15;
    // a `zero` of 498 lifts it two steps to 25.
    scale.bottom = (std::trunc(natural_bottom / scale.step + 0.5) + AT_REST - zero) * scale.step;
    return scale;
}

double hg_power_unit(int transforms) {
    const int halvings =
        genparm[GP_FIRST_BACKWARD_FFT_ATT_N] + (fft2_mmx ? genparm[GP_SECOND_FORWARD_FFT_ATT_N] : 0);
    // Dividing by `transforms` makes the sum a mean, so averaging more does not raise the curve.
    // The cast comes first so that the product is not formed in integers.
    const double gain_of_transforms = static_cast<double>(fft1_size) * fft1_size * fft2_size * transforms;
    // Halving an amplitude quarters its power, hence two powers of two each: 3 halvings multiply
    // by 64.
    return std::ldexp(0.4 * fft1_new_points / gain_of_transforms, 2 * halvings);
}

} // namespace nivora
