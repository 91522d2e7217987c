/*
 * Gives the program its time from two clocks: a steady one for intervals, counted from a start
 * taken during static initialisation, and the system clock for UTC, which can jump when it is set.
 */
#include "core/platform/clock.h"

#include "core/platform/processor.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace nivora {

namespace {

using namespace std::chrono;

const auto start_time = steady_clock::now();

} // namespace

double nvr_current_time() {
    return duration<double>(steady_clock::now() - start_time).count();
}

std::int64_t nvr_utc_seconds() {
    return floor<seconds>(system_clock::now()).time_since_epoch().count();
}

int nvr_day_ms() {
    const auto now = system_clock::now();
    return static_cast<int>(floor<milliseconds>(now - floor<days>(now)).count());
}

// 2500 sleeps 2 ms; 999 only yields.
void nvr_sleep(int microseconds) {
    if (microseconds < 1000)
        nvr_yield();
    else
        std::this_thread::sleep_for(milliseconds(microseconds / 1000));
}

void nvr_yield() {
    std::this_thread::yield();
}

ProcessTimes nvr_process_times() {
    timespec used{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0)
        return {0, 0};
    // With 4 processors, 10 s of running offer 40 s.
    return {used.tv_sec + 1e-9 * used.tv_nsec, nvr_current_time() * no_of_processors};
}

} // namespace nivora
