#pragma once

#include <cstddef>
#include <string>

namespace nivora {

/// What ran out when the system has just refused `wanted_bytes` of memory or a thread with a stack of that
/// size, as a sentence for the operator with the figures: "Out of address space: 97 MB are in use of the
/// 100 MB allowed (ulimit -v), and 8 MB more were asked for."
std::string what_ran_out(std::size_t wanted_bytes);

/// The bytes that a thread's stack takes from the address space.
std::size_t thread_stack_bytes();

} // namespace nivora
