#pragma once

#include "core/params/par_file.h"
#include "core/params/xg.h"

namespace nivora {

/// Makes the phasing window if the polarization window is shown and asks for it.
void init_xg();

/// Follows the coefficients in `pol`. The screen thread calls it on every pass.
void refresh_xg();

/// The fields of the window's file that follow its edges.
Fields<PhasingRecord> xg_file_fields();

} // namespace nivora
