#pragma once

#include "dsp/cross_power.h"

#include <array>
#include <vector>

// The numbers behind the high-resolution curve.
namespace nivora {

/// The power of a bin in the polarization listened to, and in the orthogonal one.
using PolarizedPowers = std::array<float, 2>;

/// The channels are combined as `x_weight` X + conj(`y_weight`) Y.
PolarizedPowers resolve_polarizations(const CrossPower& sum, float x_weight, Complex y_weight);

/// For `count` bins from `first_bin` on, the sum over the newest `transforms` of the second FFT.
/// With one RF channel the second of each pair is 0.
std::vector<PolarizedPowers> hg_power_shown(int first_bin, int count, int transforms);

/// The vertical scale.
struct HgDbScale {
    double db_per_pixel = 1;
    double step = 10;  ///< dB between two lines
    double bottom = 0; ///< dB at the lowest row

    /// For a curve `height` pixels high. `gain` and `zero` are the operator's numbers, 500 at rest, and work
    /// relative to the main waterfall's colour scale.
    static HgDbScale make(int gain, int zero, int height);
};

/// What turns a sum of `transforms` second-FFT powers into the unit of the main spectrum's dB scale.
double hg_power_unit(int transforms);

} // namespace nivora
