#include "core/platform/processor.h"

#include <algorithm>
#include <ctime>

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace nivora {

namespace {

// The allocator's default; left alone it rises to the size of each large block freed.
constexpr int MMAP_THRESHOLD_BYTES = 128 * 1024;

// Priorities are steps of niceness, which Linux keeps for each thread. A realtime scheduling class would
// let a runaway thread freeze the desktop.
constexpr int NICENESS_PER_LEVEL = 4;
int process_niceness = getpriority(PRIO_PROCESS, 0);

bool set_niceness(int niceness) {
    return setpriority(PRIO_PROCESS, gettid(), niceness) == 0;
}

} // namespace

void return_freed_blocks() {
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD_BYTES);
}

int count_processors() {
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(CPU_COUNT(&allowed), 1) : 1;
}

void set_process_priority(int level) {
    const int niceness = process_niceness - NICENESS_PER_LEVEL * level;
    if (set_niceness(niceness))
        process_niceness = niceness;
}

void set_thread_priority(Priority priority) {
    set_niceness(process_niceness - NICENESS_PER_LEVEL * static_cast<int>(priority));
}

void set_thread_name(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void flush_denormals() {
#if defined(__x86_64__)
    constexpr unsigned FLUSH_TO_ZERO = 0x8000;
    constexpr unsigned DENORMALS_ARE_ZERO = 0x40;
    _mm_setcsr(_mm_getcsr() | FLUSH_TO_ZERO | DENORMALS_ARE_ZERO);
#elif defined(__aarch64__) && !defined(__clang__)
    constexpr unsigned FLUSH_TO_ZERO = 1u << 24;
    __builtin_aarch64_set_fpcr(__builtin_aarch64_get_fpcr() | FLUSH_TO_ZERO);
#endif
}

ThreadClock ThreadClock::of_this_thread() {
    ThreadClock clock;
    pthread_getcpuclockid(pthread_self(), &clock.id_);
    return clock;
}

double ThreadClock::seconds() const {
    timespec used{};
    return id_ != 0 && clock_gettime(id_, &used) == 0 ? used.tv_sec + 1e-9 * used.tv_nsec : 0;
}

} // namespace nivora
