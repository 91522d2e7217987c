#pragma once

#include <cstdint>

// Makes the points of the S-meter graph; measurements.h has its rings.
namespace nivora {

class MemoryBlock;

/// The rings are among the receive buffers, so that the graph outlives a change of the filter.
void reserve_meter(MemoryBlock& memory);

/// Has the wideband side measure its power once for each baseband sample.
void init_meter();

/// Makes every point that is complete when the baseband rings are written up to `end`, a position in the
/// ring.
void make_meter_points(std::int64_t end);

} // namespace nivora
