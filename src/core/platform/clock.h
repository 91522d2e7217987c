#pragma once

#include <cstdint>

namespace nivora {

/// Seconds since the program started, on a clock that is never set.
double nvr_current_time();

/// Seconds since 1970-01-01 00:00 UTC.
std::int64_t nvr_utc_seconds();

/// Milliseconds since 00:00 UTC.
int nvr_day_ms();

/// Sleeps whole milliseconds; less than one only yields.
void nvr_sleep(int microseconds);

void nvr_yield();

struct ProcessTimes {
    double cpu;     ///< seconds the program has used
    double elapsed; ///< seconds that all processors together had to offer
};

ProcessTimes nvr_process_times();

} // namespace nivora
