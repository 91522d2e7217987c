#pragma once

#include "core/base/shared.h"

#include <array>

// What the supervisor of a run measures, about once a second, for the screen thread to show.
namespace nivora {

/// Counts the measurements.
inline Shared<int> supervisor_ticks;

/// The whole program, in per cent of all processors; -1 before the first measurement.
inline Shared<float> cpu_load_percent = -1.0F;

/// By thread slot, in per cent of one processor. Only started slots are measured.
inline std::array<Shared<float>, 53> thread_cpu_load;

/// nvr_current_time just before the threads of the run were started.
inline Shared<double> run_start_time;

} // namespace nivora
