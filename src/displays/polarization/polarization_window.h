#pragma once

#include "core/base/shared.h"
#include "core/params/pg.h"

namespace nivora {

/// The polarization angle of the received signal in degrees, as last drawn by the screen thread.
inline Shared<float> rx_pol_angle;

/// Reads par_<mode>_pg into `pol` and makes the window. Without a valid file it sets RESULT_POL_SETUP
/// instead.
void init_pg();

/// Shows a change of the coefficients in `pol` that the operator has made.
void make_pg();

/// Draws the polarization ellipse and its read-outs. Screen thread.
void draw_pol_angle();

/// The screen on which the operator describes the two antennas. Writes par_<mode>_pg.
void pol_setup_screen();

} // namespace nivora
