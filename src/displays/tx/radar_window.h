#pragma once

#include "core/params/par_file.h"
#include "core/params/rg.h"

// The radar window `rg`: echo delay upwards, Doppler shift across.
namespace nivora {

void init_rg();

/// The screen thread calls it for redraw_rg.
void draw_rg_picture();

/// The fields of the window's file that follow its edges.
Fields<RadarWindowRecord> rg_file_fields();

} // namespace nivora
