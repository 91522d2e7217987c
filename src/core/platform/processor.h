#pragma once

#include <string>

namespace nivora {

/// Processors the program may run on. Set at start-up.
inline int no_of_processors = 1;

/// The 16-bit and the vector FFT versions are portable code, so every processor has what they ask for.
constexpr int test_cpu_features() {
    return 0b111; // bit 0: 16-bit vectors; bits 1 and 2: float vectors
}

inline constexpr int cpu_mmx = test_cpu_features() & 1;
inline constexpr int cpu_simd = test_cpu_features() >> 1;

/// Platform code word; it selects the size limits of the receive buffers.
inline constexpr int os_flag = 16;

int count_processors();

/// Makes every large allocation a mapping of its own, given back to the system when it is freed. The run's
/// rings are tens of megabytes; without this the allocator keeps them once a run has ended, and a few mode
/// restarts leave the process that much larger for good.
void return_freed_blocks();

enum class Priority { NORMAL, HIGHEST, TIME_CRITICAL };

// Both are best effort: an ordinary user is refused and runs on as before.
void set_process_priority(int level); ///< 0 normal to 3 realtime
void set_thread_priority(Priority priority);

/// The calling thread's name in debuggers and process lists.
void set_thread_name(const std::string& name);

/// Makes the calling thread treat denormal floats as zero. Slot threads have this from their start.
void flush_denormals();

/// Reads, from any thread, the processor time of the thread that made it.
class ThreadClock {
public:
    static ThreadClock of_this_thread();
    double seconds() const; ///< 0 when the thread is gone

private:
    int id_ = 0;
};

} // namespace nivora
