#pragma once

#include "core/params/mg.h"
#include "core/params/par_file.h"

// The S-meter window: the level of the received signal against time.
namespace nivora {

/// Opens or closes the window as `cg.meter_graph_on` says. Opening reads par_<mode>_mg.
void mg_show_hide();

// For the screen thread.
void make_mg_scale();
void mg_trace_step();
/// Writes the statistics of the stretch that the operator has marked with the mouse.
void mg_readouts();

/// The fields of the window's file that follow its edges.
Fields<MeterRecord> mg_file_fields();

} // namespace nivora
