#pragma once

#include "core/base/ring.h"
#include "narrowband/baseband/sample_block.h"

#include <span>

// What the second mixer measures on the baseband signal, for the windows and the Morse decoder.
// The narrowband thread writes these unless a field says otherwise.
namespace nivora {

class MemoryBlock;

/// Turns a baseband power into the unit of the read-outs.
inline Shared<float> baseb_power_scale = 1.0F;

/// Undoes the attenuation that the 16-bit back-transform gives a strong signal; otherwise 1.
float strong_signal_power_correction();

// How often the coherent signal fell on each cell of the I/Q plane, row by row. The window lets it fade,
// so both sides use load_relaxed and store_relaxed.
inline std::span<float> cg_matrix;
inline int cg_size = 0; ///< cells on a side

// Mean and peak power, one entry for each step of the second mixer.
inline std::span<float> cg_power_ring;
inline std::span<float> cg_peak_ring;
inline RingPos cg_power_pos; ///< the entry written next
inline int cg_power_mask = 0;
inline int cg_power_avgnum = 3; ///< entries that the read-outs average: about five seconds

// The points of the S-meter graph in bels; with two RF channels, two floats for each point.
inline std::span<float> meter_avg;
inline std::span<float> meter_peak;
inline int meter_size = 1;
inline int meter_mask = 0;
inline RingPos meter_write_pos;
inline RingPos smeter_read_index;    ///< the baseband sample at which the next point begins
inline Shared<int> smeter_timf2_pos; ///< the same in timf2's block powers; -1, from any thread, starts afresh
inline Shared<bool> smeter_full_redraw; ///< the filter has changed; the window clears this

// The averaged power spectrum of the keying: bin k is k cycles in mix2_size samples.
// It is empty without Morse decoding.
inline std::span<float> cw_spectrum;
inline float cw_spectrum_weight = 0; ///< of the old average; the decoder sets it
inline int cw_spectrum_count = 0;    ///< spectra added since the decoder last set this to 0

// For the baseband set-up and the second mixer.
void reserve_measurements(MemoryBlock& memory);
void init_measurements();
void clear_measurements();
/// Derives power, carrier and coherent product from the filtered signals, and feeds all of the above.
void measure_baseband(SampleBlock block);

} // namespace nivora
