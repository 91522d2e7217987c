#pragma once

#include "core/base/shared.h"
#include "dsp/complex.h"
#include "narrowband/baseband/sample_block.h"

#include <span>

// From the baseband rings to baseb_out, by receive mode and output mode. Narrowband thread.
namespace nivora {

class MemoryBlock;

enum OutputMode {
    OUTPUT_PLAIN,
    OUTPUT_SIGNAL_AND_CARRIER,
    OUTPUT_COHERENT_IQ, ///< the in-phase part on one channel, the quadrature part on the other
    OUTPUT_COHERENT,    ///< one of the two parts alone
};

// What baseb_out holds, as the output's settings ask. The narrowband thread writes these, only while the
// output is parked; the demodulation fills baseb_out by them, and the output plays it so.
inline Shared<int> baseb_output_mode;    ///< OutputMode
inline Shared<bool> baseb_delay_channel; ///< the signal on both channels, the first one delayed
inline Shared<bool> baseb_xy_output;     ///< one polarization on each channel
inline Shared<int> baseb_out_pairs = 1;  ///< complex signals in baseb_out: 1 or 2

// How loud the output plays baseb_out, which the coherent window's scale follows too. Narrowband thread; the
// clip level only while the output is parked.
inline Shared<float> da_output_gain;
inline Shared<float> da_max_amplitude = 32000.0F; ///< where the output clips

void reserve_demodulation(MemoryBlock& memory);

/// Makes the FM detectors and filters that `bg` asks for.
void init_demodulation();

/// Broadcast FM at a rate that holds the whole multiplex, with both output channels to itself.
bool fm_stereo_possible();

/// The baseband rings that the demodulation reads, and the one it writes, all of one size.
struct DemodulationRings {
    std::span<const Complex> raw;
    std::span<const Complex> raw2;
    std::span<const Complex> carrier;
    std::span<const Complex> coherent;
    std::span<const float> power;
    std::span<const float> carrier_amp;
    std::span<Complex> out; ///< `DemodulationControls::out_pairs` values for each sample
};

/// The rings of the current run.
DemodulationRings demodulation_rings();

/// What the output plays and how the receive mode detects it, taken from the settings of the run by the
/// caller.
struct DemodulationControls {
    int rx_mode = 0;
    int output_mode = 0; ///< OutputMode
    bool delay_channel = false;
    int out_pairs = 1;
    int delay_points = 0;       ///< how far the first channel lags with `delay_channel`
    float dc_gain = 0;          ///< the step of the running means that the detectors take off
    bool fm_filtered = true;    ///< the FM audio is low-passed below the output's Nyquist frequency
    bool fm_stereo = false;     ///< the FM multiplex is decoded into left and right
    bool baseband_sent = false; ///< a station that takes the raw baseband detects it itself
};

/// The controls of the current moment.
DemodulationControls demodulation_controls();

/// Writes the block's samples of `rings.out` from the other rings, as `controls` ask.
void demodulate(const DemodulationRings& rings, const DemodulationControls& controls, SampleBlock block);

} // namespace nivora
