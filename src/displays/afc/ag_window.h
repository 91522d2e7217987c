#pragma once

#include "core/params/ag.h"
#include "core/params/par_file.h"

// The AFC window: its settings, and a graph of the track, the peaks and the signal-to-noise ratio.
namespace nivora {

/// Reads the window's record, makes the window and sets the AFC by it. After init_wg.
void init_ag();

// Drawn by the screen thread.
void show_ag_buttons();
void make_ag_graph();
void update_ag_graph();

/// The fields of the window's file that follow its edges.
Fields<AfcWindow> ag_file_fields();

} // namespace nivora
