#pragma once

#include <functional>

namespace nivora {

/// Runs a driver call that may never return, and waits at most `seconds` for it. When the result is false
/// the job goes on by itself, so it must own, or share the ownership of, everything that it touches.
bool run_with_time_limit(double seconds, std::function<void()> job);

} // namespace nivora
