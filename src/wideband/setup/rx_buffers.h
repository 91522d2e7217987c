#pragma once

#include <cstddef>

namespace nivora {

class MemoryBlock;

/// A part of the program that lives as long as the receive buffers do. Each step may be left out.
struct RxStage {
    /// Registers the stage's arrays in the block "fft1,fft2". The sizes of compute_rx_sizes are known.
    void (*reserve)(MemoryBlock& block) = nullptr;
    /// Builds tables and resets the stage for a new run. Its arrays exist, zeroed; the corrections are
    /// loaded.
    void (*start)() = nullptr;
    /// Checks and frees what the stage holds apart from that block. Also called when there is nothing to
    /// free.
    void (*release)() = nullptr;
};

/// For app/wiring/, before the first run. Stages are served in the order in which they were added.
void add_rx_stage(const RxStage& stage);

/// Allocates the arrays of the whole chain, after compute_rx_sizes. With `build` it also loads the
/// corrections and starts every stage; without, it only shows that the memory can be had.
/// On failure nothing stays allocated, and `mode_result` has the reason unless the error was fatal.
bool init_rx_buffers(bool build);

/// Releases the buffers and every stage. Harmless when there are none.
void free_rx_buffers();

/// The block "fft1,fft2", for memcheck.
MemoryBlock& rx_buffer_block();

inline std::size_t memory_fft1_fft2 = 0; ///< bytes in that block

} // namespace nivora
