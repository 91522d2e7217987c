#pragma once

#include <cstddef>
#include <string>

// When the system refuses the program memory or a thread, what ran out is told once the run has ended, when
// the figures of the moment are gone.
namespace nivora {

/// Notes what ran out, now that `wanted_bytes` have been refused; the first note of a run is kept. Any
/// thread.
void note_shortage(std::size_t wanted_bytes);

/// The note ("Out of address space: ..."), which is then forgotten; empty when there is none.
std::string take_shortage();

/// The note, which is kept; for the end of the program.
std::string shortage_note();

} // namespace nivora
