#pragma once

#include "narrowband/baseband/sample_block.h"

// The peak envelope and the AGC of the baseband rings. Narrowband thread.
namespace nivora {

class MemoryBlock;

void reserve_levels(MemoryBlock& memory);

/// Takes the time constants from `bg` and starts the AGC afresh.
void init_agc_constants();

/// Writes baseb_agc_input and baseb_agc_level for the new samples, and revises a few before them.
void update_levels(SampleBlock block);

} // namespace nivora
