#pragma once

// The second mixer keeps the third FFT's bins around the listening frequency and transforms them back,
// which filters and decimates at once. All of it runs on the narrowband thread.
namespace nivora {

/// Makes the tables for mix2_size, and sets mix2_new_points.
void init_second_mixer();

void restart_polarization_tracking();

/// The room in the baseband ring that one pass needs.
int mix2_room_needed();

/// Whether a transform waits and the output has left room for its samples.
bool mix2_can_run();

/// Takes one transform all the way to baseb_out: filter, measurements, AGC and demodulation.
void mix2();

} // namespace nivora
