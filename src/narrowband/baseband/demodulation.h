#pragma once

#include "dsp/complex.h"
#include "narrowband/baseband/sample_block.h"

#include <span>

// From the baseband rings to baseb_out, by receive mode and output mode. Narrowband thread.
namespace nivora {

class MemoryBlock;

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
