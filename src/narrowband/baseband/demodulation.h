#pragma once

#include "narrowband/baseband/sample_block.h"

// From the baseband rings to baseb_out, by receive mode and output mode. Narrowband thread.
namespace nivora {

class MemoryBlock;

void reserve_demodulation(MemoryBlock& memory);

/// Makes the FM detectors and filters that `bg` asks for.
void init_demodulation();

/// Broadcast FM at a rate that holds the whole multiplex, with both output channels to itself.
bool fm_stereo_possible();

void demodulate(SampleBlock block);

} // namespace nivora
