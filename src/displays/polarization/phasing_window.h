#pragma once

#include "core/params/xg.h"

namespace nivora {

/// Makes the phasing window if the polarization window is shown and asks for it.
void init_xg();

/// Follows the coefficients in `pol`. The screen thread calls it on every pass.
void refresh_xg();

} // namespace nivora
