#pragma once

// The AFC window: its settings, and a graph of the track, the peaks and the signal-to-noise ratio.
namespace nivora {

void init_ag();
void mouse_on_ag();
void help_on_ag();

// Drawn by the screen thread.
void show_ag_buttons();
void make_ag_graph();
void update_ag_graph();

} // namespace nivora
