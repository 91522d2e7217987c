#pragma once

// What the AFC window and the start and end of a run ask of the AFC.
namespace nivora {

/// With the receive buffers.
void start_afc();
void free_afc();

/// Takes over the values of `ag`, after limiting them, for a graph of that many columns.
/// Returns the number of transforms in each average.
int apply_afc_settings(int graph_width);

/// Makes the main channel search again.
void restart_afc_search();

/// How far, in first-FFT bins, the AFC may look beyond the band that may be listened to: its search about a
/// listening frequency and the noise beside a track. 0 without the AFC, and with the second FFT, which
/// takes in the whole first FFT anyway.
int afc_reach_bins();

} // namespace nivora
