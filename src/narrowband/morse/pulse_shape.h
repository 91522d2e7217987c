#pragma once

#include "dsp/complex.h"

#include <array>
#include <optional>
#include <vector>

namespace nivora {

/// How the ideal dash rises: 0, then its first fifteen samples.
using PulseEdge = std::array<float, 16>;

/// A dash reduced to what can be trusted of it: symmetric, of height 1, with a straight phase.
struct PulseShape {
    std::vector<Complex> keying_template; ///< with a zero at each end
    float chirp_angle;                    ///< radians by which the phase turns along the dash
    PulseEdge pulse_edge;

    /// A third of the template's width.
    float cwbit_pts() const;
};

/// `pulse` is a dash in the middle of an even number of samples. An ideal one keeps its own edge; a measured
/// one, whose foot is lost in its neighbours, is given the `known_edge` of the ideal. Nothing when it is not
/// about three dots wide, or lopsided, or its phase is not straight.
std::optional<PulseShape> cw_pulse_analysis(const std::vector<Complex>& pulse, float cwbit_pts,
                                            const PulseEdge* known_edge);

} // namespace nivora
