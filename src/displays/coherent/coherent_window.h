#pragma once

#include "core/params/cg.h"
#include "core/params/par_file.h"

namespace nivora {

/// Reads par_<mode>_cg and makes the coherent CW window, and the S-meter window if that is switched on.
/// The baseband window must have been made.
void init_cg();

/// Paints the phase matrix and the power read-outs. Screen thread.
void draw_cg_iq_grid();

/// Starts or stops the long-term average of the read-outs. Any thread.
void toggle_cg_long_average();

/// The fields of the window's file that follow its edges.
Fields<CoherentRecord> cg_file_fields();

} // namespace nivora
