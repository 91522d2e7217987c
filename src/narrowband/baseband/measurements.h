#pragma once

#include "core/base/ring_buffer.h"
#include "core/base/shared.h"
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

enum CoherentPower : int { CG_MEAN_POWER, CG_PEAK_POWER };

/// Mean and peak power, an item for each step of the second mixer, as a ring's two channels. The coherent
/// window's read-outs look back from the newest.
inline Ring<float, 1> cg_power{"coherent power", {}};
inline int cg_power_avgnum = 3; ///< entries that the read-outs average: about five seconds

enum MeterTrack : int { METER_MEAN, METER_PEAK };
enum MeterPointsReader : int {
    METER_CHART, ///< the S-meter window, on the screen thread; peeks
};

/// The points of the S-meter graph in bels, the mean and the peak as two channels; with two RF channels, two
/// floats for each point. The narrowband thread writes them as the meter makes them.
using MeterPointsRing = HandledRing<Ring<float, 1>, MeterPointsReader>;
inline MeterPointsRing meter_points{"S-meter", {{METER_CHART, "chart"}}};
/// Where in timf2's block powers the next point begins; -1, from any thread, starts afresh. In the baseband
/// it begins at the S-meter's position in the ring.
inline Shared<int> smeter_timf2_pos;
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
