/*
 * Splits the step into a mantissa and a decade: 0.03 is 3 and -2, and becomes 0.05.
 */
#include "core/screen/scale_step.h"

#include <algorithm>
#include <cmath>

namespace nivora {

int adjust_scale(double& step) {
    // The clamp lets both loops end: zero would never reach 1, nor infinity fall to 10.
    double mantissa = std::isnan(step) ? 1 : std::clamp(step, 1e-5, 1e300);
    int decade = 0;
    for (; mantissa > 10; ++decade)
        mantissa *= 0.1;
    for (; mantissa < 1; --decade)
        mantissa *= 10;
    const int rounded = mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10;
    step = rounded * std::pow(10.0, decade);
    return rounded == 10 ? 1 : rounded;
}

} // namespace nivora
