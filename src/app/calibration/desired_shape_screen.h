#pragma once

#include "wideband/calibration/receiver_response.h"

namespace nivora {

/// Lets the operator choose the response to aim for, given the `pulses` that came through the correction
/// `old`. Returns the new correction, or nothing when the operator skips it or the program is ending.
std::optional<FilterCorrection> filtercal_desired_shape(const FilterCorrection& old,
                                                        const PerChannel<PowerAndPhase>& pulses);

} // namespace nivora
