#pragma once

#include <cstddef>
#include <span>

namespace nivora {

/// Writes into `text`, ended by a 0 and cut to fit, what ran out when the system has just refused
/// `wanted_bytes` of memory (0 when the size is not known) or a thread with a stack of that size: a sentence
/// for the operator with the figures, "Out of address space: 97 MB are in use of the 100 MB allowed
/// (ulimit -v), and 8 MB more were asked for." It allocates nothing, since it is called when nothing can be.
void what_ran_out(std::size_t wanted_bytes, std::span<char> text);

/// The bytes that a thread's stack takes from the address space.
std::size_t thread_stack_bytes();

} // namespace nivora
