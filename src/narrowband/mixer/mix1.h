#pragma once

// The first mixer: the passband of each listened channel, from the first or second FFT into timf3.
// Channel r's part of timf3 starts at r x timf3_size. Only the thread that runs the mixer calls these.
namespace nivora {

/// Makes the tables and clears the phases for a new run. The buffers of the receive chain must exist.
void init_mix1();

// Each mixes one transform of every channel and moves on the source's read position and publishes it in
// timf3. The caller sees to it that a transform waits and that timf3 has room.
void mix1_from_fft1();
void mix1_from_fft1_afc();
void mix1_from_fft2();
void mix1_from_fft2_afc();

/// Whether timf3 can take the points of one more transform.
bool timf3_has_room();

/// Starts a channel afresh on `bin` with its phase at zero, as the AFC does when it begins a search.
void restart_mix1_channel(int row, int bin);

/// After a change of the baseband filter or of the AFC: beyond the bins that the waterfall sums, the mixer
/// takes those that the filter passes around each channel, and the post-processing of the first FFT makes
/// ready what the mixer and the AFC read there.
void fit_mix1_reach();

} // namespace nivora
