#pragma once

#include "core/base/shared.h"

// Which bins of the first FFT anybody needs. Every range includes its last bin.
namespace nivora {

inline Shared<int> wg_first_bin; ///< shown by the main waterfall
inline Shared<int> wg_last_bin;
inline Shared<int> fft1_first_bin; ///< corrected and summed: those shown, or all when a later stage needs all
inline Shared<int> fft1_last_bin;
/// Corrected, and with their powers for the AFC: those, and as far beyond them as the listening channels
/// read.
inline Shared<int> fft1_listen_first;
inline Shared<int> fft1_listen_last;
inline Shared<int> fft1_pass_first; ///< with a desired response of at least a half
inline Shared<int> fft1_pass_last;
inline Shared<int> fft1_edge_bins;        ///< not needed at either end
inline Shared<int> fft1_sweep_pos;        ///< where the average is summed anew next
inline Shared<float> fft1_desired_energy; ///< the sum of fft1_desired squared

/// Derives the ranges from `wg` and the installed correction.
void set_fft1_passband();

/// Takes in every bin, as before there is a waterfall.
void open_fft1_passband();

/// Bins beyond the summed ones, on either side, that the listening channels read: the first mixer as far as
/// its filter passes, the AFC as far as it searches. Every listening frequency lies among the shown bins, so
/// a station anywhere there is heard whole, and one chosen anew finds the transforms in store ready for it.
void set_fft1_listening_reach(int bins);

} // namespace nivora
